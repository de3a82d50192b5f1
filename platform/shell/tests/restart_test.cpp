// Restart replaces the process with a new run of the same executable and
// arguments, saving the window state first.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

TEST(Restart, RunsTheExecutableAgainWithTheSameArguments) {
  auto dir =
      std::filesystem::temp_directory_path() / ("shell-restart-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string runs = (dir / "runs.txt").string();
  std::string config = (dir / "config").string();
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  pid_t child = 0;
  char* argv[] = {const_cast<char*>(VELLORA_RESTART_PROBE), runs.data(), nullptr};
  ASSERT_EQ(posix_spawn(&child, VELLORA_RESTART_PROBE, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The restarted process is the same process: its exit is the child's.
  EXPECT_EQ(WEXITSTATUS(status), 7);

  std::ifstream in(runs);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(
      std::filesystem::exists(dir / "config" / "app.vellora.desktop" / ".window-state.json"));
  std::filesystem::remove_all(dir);
}
