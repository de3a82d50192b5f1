/*
 * Checks that a LogCapture records what the loggers of several targets write while it lives, in
 * order, with level, target name and formatted text.
 */
#include "log/log.h"

#include <gtest/gtest.h>

namespace vellora::log {
namespace {

TEST(LogTest, CaptureSeesLevelTargetAndTextOfEveryModule) {
  LogCapture capture;
  logger(Target::State).error("error: {}", "disk full");
  logger(Target::Updater).info("checking");
  logger(Target::Voice).debug("below the level, dropped");
  const std::vector<Record> expected = {
      {spdlog::level::err, "vellora_desktop::state", "error: disk full"},
      {spdlog::level::info, "vellora_desktop::updater", "checking"},
  };
  EXPECT_EQ(capture.records(), expected);
}

TEST(LogTest, CaptureEndsWithItsScope) {
  { LogCapture first; }
  // Made only after the first has been destroyed, so it must start empty and receive the warning
  // alone.
  LogCapture second;
  logger(Target::Mic).warn("late");
  ASSERT_EQ(second.records().size(), 1u);
  EXPECT_EQ(second.records()[0].target, "vellora_desktop::mic");
}

}  // namespace
}  // namespace vellora::log
