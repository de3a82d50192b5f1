// Start-up of the main window: from the start of the process to the first
// painted frame that shows the script list, over a library of scripts.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/dev/bin/bench_page_start
//       [--runs 10] [--scripts 100] [--executable PATH] [--first-paint]
//       [--env NAME=VALUE]...
//
// The page leaves the mark "scripts-listed" after that frame. --first-paint
// reads the first contentful paint instead, for pages without the mark.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_driver.h"

namespace fs = std::filesystem;
using vellora::pages_test::AppDriver;
using vellora::pages_test::AppOptions;
using vellora::pages_test::PageValue;

namespace {

// An option that is not given keeps its default. An empty executable is resolved twice:
// fill_library hands it to the driver as it is, while main puts VELLORA_PAGE_TEST_EXECUTABLE into
// the wrapper.
struct Settings {
  int runs = 10;
  int scripts = 100;
  fs::path executable;
  bool first_paint = false;
  std::vector<std::string> environment;  // for the application
};

// Fills the library through the application's own commands.
bool fill_library(const fs::path& data_home, const Settings& settings) {
  // The driver is local to this function, so it is destroyed before the first timed start opens
  // the same data folder. The --env values are not passed here; they reach only the timed starts.
  AppDriver app({.data_home = data_home, .executable = settings.executable});
  if (!app.started()) {
    std::fprintf(stderr, "cannot start: %s\n", app.failure().c_str());
    return false;
  }
  // Each call is awaited, so the scripts are made one after another. The sentence has 40
  // characters, so bodies grow from 1,600 characters (i = 0) to 5,560 (i = 99).
  const PageValue made = app.eval(
      "const api = window.__VELLORA__;\n"
      "for (let i = 0; i < " +
      std::to_string(settings.scripts) +
      "; ++i) {\n"
      "  const s = await api.invoke('create_script', {});\n"
      "  await api.invoke('save_script', {id: s.id, title: 'Script ' + (i + 1),\n"
      "      body: 'Good evening, and thank you for coming. '.repeat(40 + i)});\n"
      "}\n"
      "return (await api.invoke('scripts', {})).length;");
  if (!made.ok) std::fprintf(stderr, "cannot fill the library: %s\n", made.error.c_str());
  return made.ok;
}

// Both times count from the wrapper's stamp. The -1 defaults are what a failed start returns, and
// main tests frame_ms for them.
struct Start {
  double page_ms = -1;   // to the start of the page's load
  double frame_ms = -1;  // to the frame
};

// Milliseconds from the wrapper's exec; negative when it failed.
Start one_start(const fs::path& data_home, const fs::path& wrapper, const fs::path& stamp,
                const Settings& settings) {
  // Without this, a wrapper that never ran would leave the previous run's stamp to be read as this
  // one's.
  fs::remove(stamp);
  AppDriver app(
      {.environment = settings.environment, .data_home = data_home, .executable = wrapper});
  if (!app.started()) {
    std::fprintf(stderr, "cannot start: %s\n", app.failure().c_str());
    return {};
  }
  // Either expression gives undefined until its entry exists, which keeps the loop below polling.
  const std::string entry =
      settings.first_paint
          ? "performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')"
          : "performance.getEntriesByName('scripts-listed', 'mark')[0]";
  // Polls every 10 ms for up to 30 s. The polling step adds nothing to the result, since the time
  // comes from the entry itself. Adding timeOrigin turns it into milliseconds since the Unix
  // epoch, which is comparable with the output of date.
  const PageValue at = app.eval(
      "const deadline = Date.now() + 30000;\n"
      "for (;;) {\n"
      "  const e = " +
      entry +
      ";\n"
      "  if (e) return [performance.timeOrigin, performance.timeOrigin + e.startTime];\n"
      "  if (Date.now() > deadline) return null;\n"
      "  await new Promise((r) => setTimeout(r, 10));\n"
      "}");
  // Read only after the page has answered, when the wrapper must have got past its date line. A
  // missing or empty stamp leaves 0, which counts as a failure below.
  std::ifstream in(stamp);
  long long started_ns = 0;
  in >> started_ns;
  if (!at.ok || !at.value.is_array() || at.value.as_array().size() != 2 || started_ns == 0) {
    std::fprintf(stderr, "no frame: %s\n", at.text().c_str());
    return {};
  }
  // Nanoseconds to milliseconds. A double near today's epoch values still resolves well under a
  // microsecond, far finer than the 0.1 ms printed.
  const double started_ms = static_cast<double>(started_ns) / 1e6;
  return {at.value.as_array()[0].as_number().to_double() - started_ms,
          at.value.as_array()[1].as_number().to_double() - started_ms};
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For {300,
// 280, 310, 290} the result is (290 + 300) / 2 = 295.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value at the end of the line matches no branch and ends in the
    // usage message.
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value)
      settings.runs = std::atoi(argv[++i]);
    else if (arg == "--scripts" && has_value)
      settings.scripts = std::atoi(argv[++i]);
    else if (arg == "--executable" && has_value)
      settings.executable = argv[++i];
    else if (arg == "--env" && has_value)
      settings.environment.push_back(argv[++i]);
    else if (arg == "--first-paint")
      settings.first_paint = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--runs N] [--scripts N] [--executable PATH] [--first-paint] "
                   "[--env NAME=VALUE]...\n",
                   argv[0]);
      return 2;
    }
  }
  std::string pattern = (fs::temp_directory_path() / "vellora-page-start-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so pattern is a usable path only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path data_home = root / "data";
  fs::create_directories(data_home);
  // Stays 1 unless every run succeeds.
  int status = 1;
  if (fill_library(data_home, settings)) {
    // The process starts where the wrapper execs the application.
    const fs::path stamp = root / "started";
    const fs::path wrapper = root / "vellora";
    const std::string executable = settings.executable.empty()
                                       ? std::string(VELLORA_PAGE_TEST_EXECUTABLE)
                                       : settings.executable.string();
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run. The stamp is taken before exec, so loading the application counts towards the
    // figures, and "$@" passes the driver's arguments on unchanged.
    std::ofstream(wrapper) << "#!/bin/sh\ndate +%s%N > '" << stamp.string() << "'\nexec '"
                           << executable << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    std::vector<double> frames;
    std::vector<double> pages;
    for (int run = 0; run < settings.runs; ++run) {
      const Start start = one_start(data_home, wrapper, stamp, settings);
      // A failed start ends the series; frames is then shorter than runs, so no median is printed
      // and the exit status is 1.
      if (start.frame_ms < 0) break;
      std::printf("run %d: page load from %.1f ms, frame at %.1f ms\n", run + 1, start.page_ms,
                  start.frame_ms);
      frames.push_back(start.frame_ms);
      pages.push_back(start.page_ms);
    }
    // With --runs 0 both sizes are 0, and the second test keeps median and min_element off an
    // empty list.
    if (static_cast<int>(frames.size()) == settings.runs && !frames.empty()) {
      std::printf(
          "%s with %d scripts, median of %zu starts: %.1f ms (min %.1f, max %.1f); "
          "the page's load starts at %.1f ms\n",
          settings.first_paint ? "first contentful paint" : "script list painted", settings.scripts,
          frames.size(), median(frames), *std::min_element(frames.begin(), frames.end()),
          *std::max_element(frames.begin(), frames.end()), median(pages));
      status = 0;
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
