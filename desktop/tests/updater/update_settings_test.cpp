/*
 * Covers the stored switch for automatic update checks, from parsing its text to flipping it on
 * disk. Parsing yields true, false or nothing, and auto_check_enabled turns nothing into on, so a
 * damaged or missing file leaves the checks running. toggle_auto_check starts from that same
 * answer, which is why a first toggle without a file stores off. The tests compare the exact file
 * text and log records.
 */
#include "updater/update_settings.h"

#include <gtest/gtest.h>

#include "log/log.h"
#include "updater_test_support.h"

namespace vellora::updater {
namespace {

namespace fs = std::filesystem;

using testing::FakeHost;
using testing::TempDir;

TEST(UpdateSettings, ReadsTheStoredRecord) {
  struct Case {
    const char* text;
    // nullopt means the text is not a usable record, which differs from a stored false.
    std::optional<bool> stored;
  };
  // Two shapes are accepted: an object with auto_check, or an array of exactly one boolean. The
  // value must be a real boolean, and nothing but white space may follow. Repeating auto_check
  // spoils the record even when both values agree.
  const Case cases[] = {
      {R"({"auto_check":true})", true},
      {R"({"auto_check":false})", false},
      {" {\n \"auto_check\" : false } \n", false},
      {R"({"other":[1,{"a":null}],"auto_check":false,"more":"x"})", false},
      {R"({"x":1,"x":2,"auto_check":false})", false},  // unknown keys are only skipped
      {"[false]", false},
      {"[true]", true},
      {"{}", std::nullopt},
      {"[]", std::nullopt},
      {R"({"auto_check":null})", std::nullopt},
      {R"({"auto_check":0})", std::nullopt},
      {R"({"auto_check":"false"})", std::nullopt},
      {R"({"auto_check":false,"auto_check":false})", std::nullopt},
      {R"({"auto_check":false}x)", std::nullopt},
      {R"({"auto_check":false)", std::nullopt},
      {"[false,false]", std::nullopt},
      {"[0]", std::nullopt},
      {"false", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_auto_check(c.text), c.stored) << c.text;
}

// The one file with a proper false is the only case that turns the checks off.
TEST(UpdateSettings, AnythingUnreadableCountsAsOn) {
  TempDir dir;
  FakeHost host;
  EXPECT_TRUE(auto_check_enabled(host));  // no data folder
  host.data = dir.path();
  EXPECT_TRUE(auto_check_enabled(host));  // no file
  testing::write_file(dir.path() / "updates.json", R"({"auto_check":null})");
  EXPECT_TRUE(auto_check_enabled(host));
  testing::write_file(dir.path() / "updates.json", R"({"auto_check":false})");
  EXPECT_FALSE(auto_check_enabled(host));
  // The file must go first, since the folder takes its name.
  fs::remove(dir.path() / "updates.json");
  fs::create_directory(dir.path() / "updates.json");  // a folder in its place
  EXPECT_TRUE(auto_check_enabled(host));
}

TEST(UpdateSettings, ToggleWritesTheCompactFormAndLogs) {
  TempDir dir;
  FakeHost host;
  host.data = dir.path();
  log::LogCapture capture;

  // No file exists yet, which counts as on, so the first toggle stores false.
  toggle_auto_check(host);
  EXPECT_EQ(testing::read_file(dir.path() / "updates.json"), R"({"auto_check":false})");
  EXPECT_FALSE(auto_check_enabled(host));
  toggle_auto_check(host);
  EXPECT_EQ(testing::read_file(dir.path() / "updates.json"), R"({"auto_check":true})");

  const std::vector<log::Record> expected = {
      {spdlog::level::info, "vellora_desktop::updater", "automatic update checks off"},
      {spdlog::level::info, "vellora_desktop::updater", "automatic update checks on"},
  };
  EXPECT_EQ(capture.records(), expected);
}

// The old text does contain false, but the trailing word makes it unreadable. Had it been read as
// off, the toggle would have stored true. The padding makes the old text longer than the new, so
// the exact comparison also shows that no tail of it survives.
TEST(UpdateSettings, ToggleReplacesAnUnreadableFile) {
  TempDir dir;
  FakeHost host;
  host.data = dir.path();
  testing::write_file(dir.path() / "updates.json", "{\"auto_check\": false, \"padding\": \"" +
                                                       std::string(100, 'x') + "\"} trailing");
  log::LogCapture capture;
  toggle_auto_check(host);  // unreadable counts as on, so it stores off
  EXPECT_EQ(testing::read_file(dir.path() / "updates.json"), R"({"auto_check":false})");
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].text, "automatic update checks off");
}

// Without a folder there is nowhere to save, and that alone gives no warning.
TEST(UpdateSettings, ToggleWithoutDataFolderOnlyLogs) {
  FakeHost host;
  log::LogCapture capture;
  toggle_auto_check(host);
  const std::vector<log::Record> expected = {
      {spdlog::level::info, "vellora_desktop::updater", "automatic update checks off"}};
  EXPECT_EQ(capture.records(), expected);
}

// Opening updates.json below a regular file fails with ENOTDIR, which is error 20 on Linux. The
// warning comes first, and the toggle is still logged as off.
TEST(UpdateSettings, ToggleThatCannotWriteWarns) {
  TempDir dir;
  testing::write_file(dir.path() / "file", "");
  FakeHost host;
  host.data = dir.path() / "file";  // a folder that cannot hold files
  log::LogCapture capture;
  toggle_auto_check(host);
  const std::vector<log::Record> expected = {
      {spdlog::level::warn, "vellora_desktop::updater",
       "couldn't save the update setting: Not a directory (os error 20)"},
      {spdlog::level::info, "vellora_desktop::updater", "automatic update checks off"},
  };
  EXPECT_EQ(capture.records(), expected);
}

}  // namespace
}  // namespace vellora::updater
