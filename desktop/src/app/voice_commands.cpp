// Wrappers of the five voice commands. voice_prepare answers from a task of
// the asynchronous run time; the others answer on the main thread.
#include "voice/voice_commands.h"

#include "app/answers.h"
#include "app/commands.h"
#include "mic/mic_capture.h"
#include "state/app_state.h"

namespace vellora::app {
namespace {

// Voice control's view of the application: its events and blocking pool, the
// system's default microphone.
std::shared_ptr<const VoiceHost> voice_host(AppHandle& app, AppState& state) {
  std::shared_ptr<AppHandle> handle = app.clone();
  auto host = std::make_shared<VoiceHost>();
  host->state = &state;
  host->events = handle;
  host->run_blocking = [handle](std::function<void()> job) {
    handle->spawn_blocking(std::move(job));
  };
  host->open_microphone = [] { return open_microphone(); };
  return host;
}

}  // namespace

void voice_prepare(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto host = voice_host(app, *state);
  auto task_call = std::make_shared<Invocation>(std::move(call));
  // The preparation may outlast the event loop: the task keeps the state it
  // writes to alive until it ends.
  app.spawn([host, task_call, keep = app.state_share()] {
    auto id = read_text_arg(*task_call, "scriptId");
    if (!id) return reject_arg(task_call->responder, id.error());
    Result<void, std::string> prepared = prepare_voice(host, *id);
    if (!prepared) return task_call->responder.reject_with(prepared.error());
    resolve_null(task_call->responder);
  });
}

void voice_listen(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto offset = read_u32_arg(call, "offset");
  if (!offset) return reject_arg(call.responder, offset.error());
  Result<uint32_t, std::string> generation =
      vellora::voice_listen(voice_host(app, *state), *offset);
  if (!generation) return call.responder.reject_with(generation.error());
  resolve_u32(call.responder, *generation);
}

void voice_pause(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  stop_listening(*state, app);
  resolve_null(call.responder);
}

void voice_seek(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto offset = read_u32_arg(call, "offset");
  if (!offset) return reject_arg(call.responder, offset.error());
  resolve_u32(call.responder, vellora::voice_seek(*state, *offset));
}

void voice_status(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  call.responder.resolve(serialize_voice_status(vellora::voice_status(*state)));
}

}  // namespace vellora::app
