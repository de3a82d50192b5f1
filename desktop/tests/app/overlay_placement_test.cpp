/*
 * Checks where the overlay window goes when no position is stored for it: centred, 8 logical
 * pixels below the monitor's top edge. The first tests call the position arithmetic and the search
 * of the state text directly. The PlaceOverlay tests run the whole step against a recording handle
 * whose window, monitor and errors they set beforehand.
 */
#include "app/overlay_placement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "recording_app_handle.h"
#include "temp_dir.h"

namespace vellora::app {
namespace {

using testing::RecordingAppHandle;
using testing::TempDir;

TEST(DefaultOverlayPosition, CentresBelowTheTopEdgeInLogicalPixels) {
  // The monitor is 3024 / 2 = 1512 logical pixels wide and the window 1280 / 2 = 640, so the left
  // edge is (1512 - 640) / 2 = 436.
  EXPECT_EQ(default_overlay_position({0, 0, 3024, 1964, 2.0}, 1280), (LogicalPosition{436, 8}));
  EXPECT_EQ(default_overlay_position({1920, 0, 2560, 1440, 1.0}, 640),
            (LogicalPosition{1920 + 960, 8}));
  // A second monitor above the first at scale 2: its top edge is y / s.
  EXPECT_EQ(default_overlay_position({0, -2160, 3840, 2160, 2.0}, 1280),
            (LogicalPosition{640, -1080 + 8}));
}

TEST(WindowStateNamesOverlay, IsAPlainSearchForTheQuotedLabel) {
  EXPECT_TRUE(window_state_names_overlay(R"({"overlay":{"x":1}})"));
  // The text is not parsed, so the quoted word counts even as a value. Without quotes, or as part
  // of "overlays", it doesn't.
  EXPECT_TRUE(window_state_names_overlay(R"({"main":{"note":"overlay"}})"));
  EXPECT_FALSE(window_state_names_overlay(R"({"main":{"x":1}})"));
  EXPECT_FALSE(window_state_names_overlay("overlay"));
  EXPECT_FALSE(window_state_names_overlay(R"({"overlays":1})"));
}

class PlaceOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    app->config_folder = dir.path();
    // Physical pixels: at scale 2 this is 640 by 220 logical.
    app->windows["overlay"].outer_size = {1280, 440};
  }
  void write_state(std::string_view text) {
    std::ofstream(dir.path() / ".window-state.json", std::ios::binary) << text;
  }
  // Stays empty until something moves the window, which tells "left alone" from "placed".
  std::optional<LogicalPosition> placed() { return app->windows["overlay"].position; }

  TempDir dir;
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
};

TEST_F(PlaceOverlay, FirstStartPlacesTopCentre) {
  place_overlay_by_default(*app);
  EXPECT_EQ(placed(), (LogicalPosition{436, 8}));
}

TEST_F(PlaceOverlay, StateOfTheMainWindowOnlyStillPlaces) {
  write_state(R"({"main":{"width":1100,"height":720,"x":5,"y":5}})");
  place_overlay_by_default(*app);
  EXPECT_EQ(placed(), (LogicalPosition{436, 8}));
}

TEST_F(PlaceOverlay, StoredOverlayIsLeftAlone) {
  write_state(R"({"overlay":{"width":640,"height":220,"x":5,"y":5}})");
  place_overlay_by_default(*app);
  // The stored 5, 5 isn't applied here either; the step simply does nothing.
  EXPECT_EQ(placed(), std::nullopt);
}

TEST_F(PlaceOverlay, UnreadableStateCountsAsNone) {
  write_state("\"overlay\"\xff");  // not UTF-8
  place_overlay_by_default(*app);
  EXPECT_EQ(placed(), (LogicalPosition{436, 8}));

  // Forgets the first placement, so the second half can't pass on its result.
  app->windows["overlay"].position.reset();
  app->path_error = "no home folder";
  place_overlay_by_default(*app);
  EXPECT_EQ(placed(), (LogicalPosition{436, 8}));
}

TEST_F(PlaceOverlay, FailedSizeQueryPutsTheLeftEdgeAtTheCentre) {
  app->windows["overlay"].size_error = "no size";
  place_overlay_by_default(*app);
  // With no size the width counts as 0, leaving 1512 / 2 = 756.
  EXPECT_EQ(placed(), (LogicalPosition{756, 8}));
}

TEST_F(PlaceOverlay, NoMonitorOrNoWindowSkips) {
  app->monitor.reset();
  place_overlay_by_default(*app);
  EXPECT_EQ(placed(), std::nullopt);

  // Gives the monitor back, so that only the failing query can be the reason for skipping.
  app->monitor = MonitorInfo{0, 0, 1920, 1080, 1.0};
  app->monitor_error = "monitor query failed";
  place_overlay_by_default(*app);
  EXPECT_EQ(placed(), std::nullopt);

  app->monitor_error.reset();
  app->windows.erase("overlay");
  place_overlay_by_default(*app);
  // Looks at the journal because placed() would add the erased window again by indexing it.
  EXPECT_TRUE(app->journal().empty());
}

}  // namespace
}  // namespace vellora::app
