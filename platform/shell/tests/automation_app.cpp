// A small application over the desktop layer for WebDriver sessions: the
// driver starts it, drives its page, and ends it.
#include "platform/json/json.h"
#include "platform/shell/app.h"

namespace vellora::shell::test {
// Builds a two-window application whose one command, echo, sends its arguments back, then runs the
// loop until the driver ends it.
AssetTable webdriver_pages();
}

int main() {
  using namespace vellora::shell;
  Context c;
  c.identity = {"Vellora", "0.1.2", "app.vellora.desktop"};
  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Vellora";
  main.size = {800, 600};
  // Copied from main before the differing fields are set, so the overlay keeps its title and 800
  // by 600 size.
  WindowConfig overlay = main;
  overlay.label = "overlay";
  overlay.page = "overlay.html";
  overlay.visible = false;
  overlay.decorations = false;
  c.windows = {main, overlay};
  c.security.directives = {"default-src 'self'", "script-src 'self'"};
  c.permissions.windows = {"main", "overlay"};
  c.permissions.commands = {"plugin:event|listen", "plugin:event|unlisten"};
  c.assets = test::webdriver_pages();
  Builder builder;
  builder.invoke_handler([](AppHandle&, Invocation& call) {
    // Returning false says the command was not handled here; no answer is given.
    if (call.command != "echo") return false;
    call.responder.resolve(vellora::json::to_compact(call.args));
    return true;
  });
  auto app = builder.build(std::move(c));
  if (!app) return 1;
  return app->run([](AppHandle&, const RunEvent&) {});
}
