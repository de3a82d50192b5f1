/*
 * Runs the update schedule without real waiting. The callback handed to run_update_schedule stands
 * in for the sleep: it notes the requested time and ends the loop by returning false. How many
 * checks ran is read from the log, where each failed check leaves a warning.
 */
#include "updater/update_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "log/log.h"
#include "updater/update_settings.h"
#include "updater_test_support.h"

namespace vellora::updater {
namespace {

using std::chrono::seconds;
using testing::FakeHost;
using testing::TempDir;

// A host whose checks fail at once (nothing listens), so every check that
// runs leaves one warning.
struct ScheduleTest : ::testing::Test {
  void SetUp() override {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    host.data = dir.path();
    host.config.endpoint =
        "https://127.0.0.1:" + std::to_string(testing::unused_port()) + "/latest.json";
    host.config.public_key = testing::make_key(dir.path(), "k").public_key_base64;
    host.config.current_version = "0.1.2";
  }
  // Adds 1 for every record that starts with the check's prefix, and 0 for others.
  size_t checks() const {
    size_t count = 0;
    for (const auto& record : capture.records()) count += record.text.starts_with("update check: ");
    return count;
  }

  TempDir dir;
  FakeHost host;
  log::LogCapture capture;
};

// The fourth callback returns false, so no check follows it: three checks for four waits. Failed
// checks neither shorten the interval (21600 s is six hours) nor show a message.
TEST_F(ScheduleTest, ChecksAfterTheFirstDelayAndThenEverySixHours) {
  std::vector<seconds> waits;
  std::vector<size_t> checks_before_wait;
  run_update_schedule(host, [&](seconds wait) {
    waits.push_back(wait);
    checks_before_wait.push_back(checks());
    return waits.size() < 4;
  });
  EXPECT_EQ(waits,
            (std::vector<seconds>{seconds(30), seconds(21600), seconds(21600), seconds(21600)}));
  EXPECT_EQ(checks_before_wait, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_TRUE(host.messages().empty());
}

// The file is switched on during the third wait and the check right after it already runs, so the
// fourth wait sees 1. The setting is therefore read after a wait, not before it.
TEST_F(ScheduleTest, ReadsTheSettingBeforeEachPass) {
  testing::write_file(dir.path() / "updates.json", R"({"auto_check":false})");
  std::vector<size_t> checks_before_wait;
  run_update_schedule(host, [&](seconds) {
    checks_before_wait.push_back(checks());
    // Switched back on during the third wait.
    if (checks_before_wait.size() == 3) {
      testing::write_file(dir.path() / "updates.json", R"({"auto_check":true})");
    }
    return checks_before_wait.size() < 5;
  });
  EXPECT_EQ(checks_before_wait, (std::vector<size_t>{0, 0, 0, 1, 2}));
}

}  // namespace
}  // namespace vellora::updater
