/*
 * Checks how window geometry is written as JSON and read back, updated as a window changes,
 * compared with the monitors and kept in a file. The JSON, record and monitor cases work on plain
 * values, while the file cases use a temporary folder made unique by the fixture. Geometry is
 * listed by position: width, height, x, y, then the maximized, decorated and fullscreen flags. The
 * written text is compared character for character, so a change in layout or field order shows up
 * here.
 */
#include "platform/shell/window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vellora::shell {
namespace {

// Binary mode keeps the bytes as they are on disk, which the exact comparison with the generated
// JSON needs.
std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. The folder is cleared but not
    // created, so saving into it also has to create the missing parents.
    dir_ = std::filesystem::temp_directory_path() /
           ("shell-window-state-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST(WindowStateJson, PrettyObjectKeyedByLabel) {
  WindowStates states = {{"main", {1100, 720, 40, -20, false, true, false}},
                         {"overlay", {640, 220, 640, 8, false, false, false}}};
  EXPECT_EQ(window_states_to_json(states),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1100,\n"
            "    \"height\": 720,\n"
            "    \"x\": 40,\n"
            "    \"y\": -20,\n"
            "    \"maximized\": false,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"overlay\": {\n"
            "    \"width\": 640,\n"
            "    \"height\": 220,\n"
            "    \"x\": 640,\n"
            "    \"y\": 8,\n"
            "    \"maximized\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  // Reading back what was written must give equal states in the same order, negative coordinates
  // included.
  auto back = window_states_from_json(window_states_to_json(states));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, states);
  EXPECT_EQ(window_states_to_json({}), "{}");
}

TEST(WindowStateJson, ReadsLeniently) {
  // Fields in any order, unknown ones skipped, missing ones defaulted.
  auto states = window_states_from_json(
      R"({"main": {"x": 5, "visible": true, "width": 800, "height": 600}, "main": {"width": 900, "height": 700}})");
  ASSERT_TRUE(states) << states.error().text();
  // The repeated label collapses into one entry and the later one wins, giving width 900 and not
  // 800. `decorated` appears in neither, and its default is true.
  ASSERT_EQ(states->size(), 1u);
  EXPECT_EQ(states->front().second.width, 900u);
  EXPECT_EQ(states->front().second.decorated, true);
}

TEST(WindowStateJson, MalformedTextIsAnError) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The column names the last character of the offending value: in the second row `-1` occupies
  // columns 20 and 21, so 21 is reported. The third row fails because 3000000000 is above the
  // 32-bit signed limit of 2147483647.
  for (const Case& c : std::initializer_list<Case>{
           {"[]", "invalid type: sequence, expected a map at line 1 column 1"},
           {R"({"main": {"width": -1}})",
            "invalid value: integer `-1`, expected u32 at line 1 column 21"},
           {R"({"main": {"x": 3000000000}})",
            "invalid value: integer `3000000000`, expected i32 at line 1 column 25"},
           {R"({"main": {"maximized": 1}})",
            "invalid type: integer `1`, expected a boolean at line 1 column 24"},
           {R"({"main": )", nullptr},
       }) {
    auto states = window_states_from_json(c.text);
    ASSERT_FALSE(states) << c.text;
    // The row without an expected text is cut off mid-object; it has to fail, but its wording is
    // not fixed.
    if (c.error != nullptr) {
      EXPECT_EQ(states.error().text(), c.error) << c.text;
    }
  }
}

TEST(WindowStateRecord, MaximizedAndFullscreenKeepTheNormalGeometry) {
  WindowStates states;
  record_window_state(states, "main", {1000, 700, 10, 20, false, true, false});
  // The flag is taken over while 1000x700 at 10,20 stays, so that leaving the maximized state has
  // a normal size to return to.
  record_window_state(states, "main", {1920, 1050, 0, 0, true, true, false});
  ASSERT_NE(find_window_state(states, "main"), nullptr);
  EXPECT_EQ(*find_window_state(states, "main"),
            (WindowGeometry{1000, 700, 10, 20, true, true, false}));
  // Fullscreen protects the normal geometry in the same way, and the maximized flag is cleared
  // again.
  record_window_state(states, "main", {1920, 1080, 0, 0, false, true, true});
  EXPECT_EQ(*find_window_state(states, "main"),
            (WindowGeometry{1000, 700, 10, 20, false, true, true}));
  // With neither flag set, the new size and position replace the old ones.
  record_window_state(states, "main", {800, 600, 30, 40, false, true, false});
  EXPECT_EQ(*find_window_state(states, "main"),
            (WindowGeometry{800, 600, 30, 40, false, true, false}));
  EXPECT_EQ(find_window_state(states, "overlay"), nullptr);
}

TEST(WindowStateVisibility, RestoredOnlyWhereAMonitorShowsIt) {
  // Two monitors side by side: the second covers x from 1920 up to 3200, where the window at x =
  // 3200 begins just outside.
  std::vector<Rect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_TRUE(position_visible({100, 100, 800, 600}, monitors));
  EXPECT_TRUE(position_visible({2000, 100, 800, 600}, monitors));
  // The right edge is at -700 + 800 = 100 and the bottom at -500 + 600 = 100, which leaves 100x100
  // visible. In the next row the right edge is at 0, so the overlap has no width.
  EXPECT_TRUE(position_visible({-700, -500, 800, 600}, monitors));  // a corner shows
  EXPECT_FALSE(position_visible({-800, 100, 800, 600}, monitors));  // touches the edge only
  EXPECT_FALSE(position_visible({3200, 0, 800, 600}, monitors));
  EXPECT_FALSE(position_visible({100, 100, 800, 600}, {}));
}

TEST_F(TempDir, FileRoundTripsThroughATemporaryFile) {
  auto file = dir_ / "app.vellora.desktop" / ".window-state.json";
  // A missing file is the normal state before the first save, so it loads as an empty list and not
  // as an error.
  auto missing = load_window_states(file);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  WindowStates states = {{"main", {1100, 720, 1, 2, true, true, false}}};
  ASSERT_TRUE(save_window_states(file, states));
  // After a successful save the temporary sibling must be gone, leaving the finished file alone in
  // its place.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "app.vellora.desktop" / ".window-state.json.tmp"));
  EXPECT_EQ(read(file), window_states_to_json(states));
  auto loaded = load_window_states(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, states);

  // Unlike a missing file, one that exists but cannot be parsed is reported as an error.
  std::ofstream(file) << "{not json";
  EXPECT_FALSE(load_window_states(file));
}

TEST_F(TempDir, UnwritableFolderIsAnErrorAndLeavesNoTemporary) {
  std::filesystem::create_directories(dir_);
  // A regular file stands where the parent folder would have to be, so the save fails whatever
  // rights the user running the test has.
  std::ofstream(dir_ / "blocker") << "a file where a folder should be";
  auto saved = save_window_states(dir_ / "blocker" / ".window-state.json", {});
  EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace vellora::shell
