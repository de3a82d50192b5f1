/*
 * Checks that restart_process replaces the calling process on success and returns an error
 * otherwise, and that the running executable can be found.
 */
#include "updater/restart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellora::updater {
namespace {

TEST(Restart, ReplacesTheProcess) {
  // A successful restart never returns, so it has to happen in a child or it would replace the
  // test program.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto restarted = restart_process("/bin/true");
    // Status 0 can therefore come only from /bin/true.
    _exit(restarted ? 2 : 3);  // reached only when exec failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Restart, ReportsAnExecutableThatCannotRun) {
  auto restarted = restart_process("/nonexistent/vellora");
  ASSERT_FALSE(restarted);
  EXPECT_EQ(restarted.error(), "couldn't start /nonexistent/vellora: No such file or directory");
}

TEST(Restart, KnowsTheRunningExecutable) {
  auto path = running_executable();
  ASSERT_TRUE(path);
  // Tied to the name of the test program; renaming that target means changing this line.
  EXPECT_EQ(path->filename(), "updater_tests");
}

}  // namespace
}  // namespace vellora::updater
