#include "app/answers.h"
#include "app/commands.h"
#include "app/update_host.h"
#include "updater/update_install.h"

namespace vellora::app {

void update_ready(AppHandle&, Invocation& call) {
  resolve_optional_string(call.responder, updater::update_ready());
}

void update_restart(AppHandle& app, Invocation& call) {
  auto restarted = updater::update_restart(*make_update_host(app));
  // On success the process has been replaced and the call is never answered.
  if (!restarted) call.responder.reject_with(restarted.error());
}

}  // namespace vellora::app
