// Wrappers of the five pacer commands: the calling window's label keys its
// pacer in AppState::pacers.
#include "app/answers.h"
#include "app/commands.h"
#include "pacer/pacer_map.h"
#include "state/app_state.h"

namespace vellora::app {
namespace {

// The calling window's label, or nullptr after answering with the
// framework's error.
const std::string* calling_window(Invocation& call) {
  // The label is the key of the pacer map, so a call without one cannot be matched to a pacer.
  if (!call.window_label) {
    call.responder.reject_with(kNotAWebviewWindow);
    return nullptr;
  }
  // Points into the call itself, so it is valid only while the call keeps its label.
  return &*call.window_label;
}

}  // namespace

// Checks run in a fixed order: window label, state, then lineHeight, position and readingSpeed.
// The first failure answers the call and returns, so the pacer map is touched only when all three
// numbers have been read.
void pacer_start(AppHandle& app, Invocation& call) {
  const std::string* label = calling_window(call);
  if (!label) return;
  AppState* state = require_state(app, call);
  if (!state) return;
  auto line_height = read_f32_arg(call, "lineHeight");
  if (!line_height) return reject_arg(call.responder, line_height.error());
  auto position = read_f32_arg(call, "position");
  if (!position) return reject_arg(call.responder, position.error());
  auto reading_speed = read_f32_arg(call, "readingSpeed");
  if (!reading_speed) return reject_arg(call.responder, reading_speed.error());
  // The vellora:: prefix is needed: unqualified, the name would find this wrapper in vellora::app
  // and hide the pacer function of the same name.
  vellora::pacer_start(state->pacers, *label, *line_height, *position, *reading_speed);
  resolve_null(call.responder);
}

void pacer_reader_at(AppHandle& app, Invocation& call) {
  const std::string* label = calling_window(call);
  if (!label) return;
  AppState* state = require_state(app, call);
  if (!state) return;
  auto at = read_f32_arg(call, "at");
  if (!at) return reject_arg(call.responder, at.error());
  // Read as f64 because an f32 holds every whole millisecond only up to 16,777,216, about 4.7
  // hours.
  auto now_ms = read_f64_arg(call, "nowMs");
  if (!now_ms) return reject_arg(call.responder, now_ms.error());
  vellora::pacer_reader_at(state->pacers, *label, *at, *now_ms);
  resolve_null(call.responder);
}

void pacer_tick(AppHandle& app, Invocation& call) {
  const std::string* label = calling_window(call);
  if (!label) return;
  AppState* state = require_state(app, call);
  if (!state) return;
  auto now_ms = read_f64_arg(call, "nowMs");
  if (!now_ms) return reject_arg(call.responder, now_ms.error());
  // The one pacer command with a result: the tick may yield no value, which the optional carries
  // through to the answer.
  resolve_optional_f32(call.responder, vellora::pacer_tick(state->pacers, *label, *now_ms));
}

void pacer_reset(AppHandle& app, Invocation& call) {
  const std::string* label = calling_window(call);
  if (!label) return;
  AppState* state = require_state(app, call);
  if (!state) return;
  auto position = read_f32_arg(call, "position");
  if (!position) return reject_arg(call.responder, position.error());
  vellora::pacer_reset(state->pacers, *label, *position);
  resolve_null(call.responder);
}

// Takes no arguments; the calling window's label alone selects the pacer, so a window cannot stop
// another's.
void pacer_stop(AppHandle& app, Invocation& call) {
  const std::string* label = calling_window(call);
  if (!label) return;
  AppState* state = require_state(app, call);
  if (!state) return;
  vellora::pacer_stop(state->pacers, *label);
  resolve_null(call.responder);
}

}  // namespace vellora::app
