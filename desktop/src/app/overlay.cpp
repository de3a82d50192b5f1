/*
 * Keeps three things in step: the overlay window, the stored script id and the page's view of it.
 * Opening stores the id, tells the page, then shows the window; closing hides the window, stops
 * listening, clears the id, then tells the pages.
 */
#include "app/overlay.h"

#include "app/answers.h"
#include "app/commands.h"
#include "platform/json/writer.h"
#include "state/app_state.h"
#include "voice/voice_commands.h"

namespace vellora::app {

void overlay_open(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto id = read_text_arg(call, "scriptId");
  if (!id) return reject_arg(call.responder, id.error());

  *state->overlay_script_id.lock() = *id;
  // Sent ahead of showing the window, so the page hears of the new script first.
  app.emit_to(kOverlayWindow, kFloatEvent, json::quote(*id));

  if (!app.has_window(kOverlayWindow)) {
    call.responder.reject_with(kOverlayUnavailable);
    return;
  }
  if (auto shown = app.show_window(kOverlayWindow); !shown) {
    call.responder.reject_with(shown.error().message);
    return;
  }
  (void)app.focus_window(kOverlayWindow);
  resolve_null(call.responder);
}

void overlay_close(AppHandle& app, Invocation& call) {
  close_overlay(app);
  resolve_null(call.responder);
}

void overlay_script(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  std::optional<std::string> id = *state->overlay_script_id.lock();
  resolve_optional_string(call.responder, std::move(id));
}

void close_overlay(AppHandle& app) {
  if (app.has_window(kOverlayWindow)) (void)app.hide_window(kOverlayWindow);
  // Without registered state there is nothing to stop or clear, yet the window is still hidden and
  // the event still sent.
  if (AppState* state = app.state()) {
    // Waits for the listening thread; its "voice" goes out before "float".
    stop_listening(*state, app);
    state->overlay_script_id.lock()->reset();
  }
  app.emit_all(kFloatEvent, "null");
}

}  // namespace vellora::app
