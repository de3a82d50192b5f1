// Wrappers of the appearance commands.
#include "app/answers.h"
#include "app/commands.h"
#include "state/app_state.h"
#include "state/appearance.h"
#include "state/change_notice.h"

namespace vellora::app {
namespace {

// Shared ending of save and reset. A failed store rejects the call and emits nothing; after a
// successful one the change event goes out before the caller gets the stored appearance.
void answer_stored(AppHandle& app, Invocation& call, Result<Appearance> stored) {
  if (!stored) {
    reject_app_error(call.responder, std::move(stored).error());
    return;
  }
  emit_changed(app, "appearance");
  call.responder.resolve(serialize_appearance(*stored));
}

}  // namespace

void appearance(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  call.responder.resolve(serialize_appearance(load_appearance(*state->paths)));
}

// State, argument, parsing and storing follow in that order, and each failure answers the call and
// returns, so an unreadable appearance never reaches the store.
void save_appearance(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto value = arg_value(call, "appearance");
  if (!value) return reject_arg(call.responder, value.error());
  auto read = read_appearance(**value);
  if (!read) {
    call.responder.reject_with(
        invalid_args_message(call.command, "appearance", read.error().message));
    return;
  }
  answer_stored(app, call, store_appearance(*state->paths, *read));
}

// Stores a default-constructed Appearance through the same ending, so a reset also emits the
// change event.
void reset_appearance(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  answer_stored(app, call, store_appearance(*state->paths, Appearance{}));
}

}  // namespace vellora::app
