// Start-up time and idle memory of the built program, under the current
// display (Xvfb):
//
//   bench_startup [PROGRAM] [RUNS]
//
// Each run starts PROGRAM with an empty temporary home and takes the time
// until its main window is on screen with the page painted (the window's
// picture holds the page's text, not one plain colour), then, after five
// idle seconds, the memory of the program and its web processes.
// Prints every run and the medians.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11_windows.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Distinct colours in a sample of the window's lower three quarters, below
// the menu bar: a web view not yet painted is one plain colour, the page with
// its text dozens.
size_t colours_in(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return 0;
  }
  const int top = attributes.height / 4;
  XImage* image = XGetImage(display, window, 0, top, attributes.width, attributes.height - top,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height - top; y += 3) {
    for (int x = 0; x < attributes.width; x += 3) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colours.size();
}

std::vector<int> descendants(int pid) {
  std::vector<int> found{pid};
  for (size_t i = 0; i < found.size(); ++i) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      std::string state;
      int parent = 0;
      rest >> state >> parent;
      if (parent == found[i]) found.push_back(std::stoi(name));
    }
  }
  return found;
}

// Resident ("Rss:") or proportional ("Pss:", shared pages split between
// their users) memory of `pid` and every process below it, in KiB.
long memory_kib(int pid, const std::string& field) {
  long total = 0;
  for (int process : descendants(pid)) {
    std::ifstream rollup("/proc/" + std::to_string(process) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.rfind(field, 0) == 0) total += std::atol(line.c_str() + field.size());
    }
  }
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : VELLORA_EXECUTABLE;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "needs a display (run under xvfb-run)\n");
    return 1;
  }
  vellora::e2e::X11Session x11;
  std::vector<double> painted_ms;
  std::vector<double> idle_mib;
  std::vector<double> idle_pss_mib;
  for (int run = 0; run < runs; ++run) {
    char pattern[] = "/tmp/vellora-startup-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* args[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args, envp.data()) != 0) {
      std::fprintf(stderr, "cannot start %s\n", program.c_str());
      return 1;
    }
    posix_spawn_file_actions_destroy(&actions);

    double elapsed = -1;
    while (Clock::now() - start < std::chrono::seconds(60)) {
      auto windows = x11.viewable_windows(pid, "Vellora");
      if (!windows.empty() && colours_in(display, static_cast<Window>(windows[0])) >= 16) {
        elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    long rss = -1;
    long pss = -1;
    if (elapsed >= 0) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      rss = memory_kib(pid, "Rss:");
      pss = memory_kib(pid, "Pss:");
      painted_ms.push_back(elapsed);
      idle_mib.push_back(rss / 1024.0);
      idle_pss_mib.push_back(pss / 1024.0);
    }
    std::printf("run %d: painted after %.0f ms, idle resident %.1f MiB (proportional %.1f MiB)\n",
                run + 1, elapsed, rss / 1024.0, pss / 1024.0);
    for (int process : descendants(pid)) kill(process, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  if (painted_ms.empty()) return 1;
  std::printf(
      "median of %zu: first painted main window %.0f ms, idle resident %.1f MiB "
      "(proportional %.1f MiB), program and web processes\n",
      painted_ms.size(), median(painted_ms), median(idle_mib), median(idle_pss_mib));
  XCloseDisplay(display);
  return 0;
}
