/*
 * Runs setup_app on a recording handle whose folders lie in a temporary directory, then looks at
 * the disk and at what the handle was given. A successful setup makes the data folders, registers
 * the state, installs the menu with its handler and places the overlay. A failure comes back as a
 * result with a message.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/menu_model.h"
#include "recording_app_handle.h"
#include "state/app_state.h"
#include "temp_dir.h"

namespace vellora::app {
namespace {

using testing::RecordingAppHandle;
using testing::TempDir;

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    // These paths are only named here, not created, so each test decides what is on disk before
    // setup runs.
    app->data_folder = dir.path() / "data" / "app.vellora.desktop";
    app->config_folder = dir.path() / "config" / "app.vellora.desktop";
    app->resource_folder = dir.path() / "bundle" / "resources";
  }
  // Declared before app and so destroyed after it: the handle goes first, then the directory its
  // paths point into.
  TempDir dir;
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
};

TEST_F(Setup, FirstStartMakesTheFoldersStateMenuAndPlacement) {
  ASSERT_TRUE(setup_app(*app).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(app->data_folder / "recordings"));
  EXPECT_TRUE(std::filesystem::is_directory(app->data_folder / "scripts"));
  EXPECT_TRUE(std::filesystem::is_empty(app->data_folder / "scripts"));

  ASSERT_NE(app->state(), nullptr);
  EXPECT_EQ(app->state()->model_dir, app->resource_folder / "models" / "eng1");
  EXPECT_EQ(app->state()->paths->scripts_dir, app->data_folder / "scripts");
  EXPECT_EQ(app->state()->generation.load(), 0u);
  EXPECT_FALSE(app->state()->overlay_script_id.lock()->has_value());

  EXPECT_EQ(app->installed_menu, build_app_menu(true));
  EXPECT_TRUE(app->menu_handler);
  // Centred near the top of the default monitor: it is 3024 / 2 = 1512 logical pixels wide and the
  // window 1280 / 2 = 640, so x is (1512 - 640) / 2 = 436.
  EXPECT_EQ(app->windows["overlay"].position, (LogicalPosition{436, 8}));
  EXPECT_FALSE(app->windows["overlay"].visible);
}

TEST_F(Setup, ExistingFoldersAreLeftAsTheyAre) {
  std::filesystem::create_directories(app->data_folder / "recordings" / "x");
  std::filesystem::create_directories(app->data_folder / "scripts");
  std::ofstream(app->data_folder / "scripts" / "keep.json") << "{}";
  ASSERT_TRUE(setup_app(*app).has_value());
  EXPECT_TRUE(std::filesystem::exists(app->data_folder / "recordings" / "x"));
  EXPECT_TRUE(std::filesystem::exists(app->data_folder / "scripts" / "keep.json"));
}

TEST_F(Setup, StoredOverlayStateKeepsItsPlace) {
  std::filesystem::create_directories(app->config_folder);
  std::ofstream(app->config_folder / ".window-state.json") << R"({"overlay":{"x":3}})";
  ASSERT_TRUE(setup_app(*app).has_value());
  // No value means that setup never set a position. The stored x of 3 isn't applied by setup
  // either.
  EXPECT_EQ(app->windows["overlay"].position, std::nullopt);
}

TEST_F(Setup, UnwritableDataFolderFailsWithoutState) {
  std::filesystem::create_directories(app->data_folder.parent_path());
  // A regular file where the folder should be makes creating folders below it fail whatever the
  // user's permissions are.
  std::ofstream(app->data_folder) << "a file in the way";
  auto result = setup_app(*app);
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().message.empty());
  // The folders come before the state and the menu, so a failure there leaves neither behind.
  EXPECT_EQ(app->state(), nullptr);
  EXPECT_FALSE(app->installed_menu.has_value());
}

TEST_F(Setup, UnresolvedFoldersAndMenuFailuresAreFatal) {
  app->path_error = "no home folder";
  EXPECT_EQ(setup_app(*app).error().message, "no home folder");

  // The same handle is used again. With the path error gone, setup gets as far as the menu, and
  // that error is the one returned.
  app->path_error.reset();
  app->menu_error = "bad accelerator";
  EXPECT_EQ(setup_app(*app).error().message, "bad accelerator");
}

}  // namespace
}  // namespace vellora::app
