// Restarts itself once: each run appends a line to the file named by its
// first argument; the first run restarts, the second exits with 7.
#include <fstream>
#include <string>

#include "platform/shell/app.h"

namespace vellora::shell::test {
AssetTable restart_pages();
}

int main(int argc, char** argv) {
  using namespace vellora::shell;
  if (argc < 2) return 2;
  std::string runs_file = argv[1];
  int runs = 0;
  {
    std::ifstream in(runs_file);
    std::string line;
    while (std::getline(in, line)) ++runs;
  }
  std::ofstream(runs_file, std::ios::app) << "run\n";

  Context c;
  c.identity = {"Vellora", "0.1.2", "app.vellora.desktop"};
  WindowConfig main;
  main.label = "main";
  main.page = "overlay.html";
  main.size = {400, 300};
  c.windows = {main};
  c.assets = test::restart_pages();
  Builder builder;
  builder.window_state().setup([runs](AppHandle& app) -> vellora::Result<void, Error> {
    if (runs == 0) {
      app.restart();
    }
    app.exit(7);
    return {};
  });
  auto app = builder.build(std::move(c));
  if (!app) return 1;
  return app->run([](AppHandle&, const RunEvent&) {});
}
