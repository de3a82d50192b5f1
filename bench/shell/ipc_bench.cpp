// Round trip of a page's command call through the whole dispatch: page
// module, message handler, permission check, JSON parse, the application's
// command handler, answer. Run on a display: xvfb-run bench_shell_ipc
//
// The page times each of 10,000 sequential calls with performance.now() and
// this program prints the figures.
#include <cstdio>

#include "platform/json/json.h"
#include "platform/shell/app.h"

namespace vellora::bench {
shell::AssetTable ipc_bench_pages();
}

int main() {
  using namespace vellora;
  shell::Context context;
  context.identity = {"Vellora", "0.1.2", "app.vellora.desktop"};
  shell::WindowConfig window;
  window.label = "main";
  window.page = "index.html";
  window.title = "IPC benchmark";
  window.size = {400, 300};
  context.windows = {window};
  context.security.directives = {"default-src 'self'", "script-src 'self'"};
  context.permissions.windows = {"main"};
  context.assets = bench::ipc_bench_pages();

  std::string result;
  shell::Builder builder;
  builder.path_environment(shell::PathEnvironment{"/tmp", "/tmp", "/tmp", {}})
      .invoke_handler([&](shell::AppHandle& app, shell::Invocation& call) {
        if (call.command == "noop") {
          call.responder.resolve("null");
          return true;
        }
        if (call.command == "result") {
          result = json::to_pretty(call.args);
          call.responder.resolve("null");
          app.exit(0);
          return true;
        }
        return false;
      });
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().text().c_str());
    return 1;
  }
  int code = app->run([](shell::AppHandle&, const shell::RunEvent&) {});
  std::printf("IPC round trip, milliseconds per call:\n%s\n", result.c_str());
  return code;
}
