/*
 * Checks which folders init_app_paths leaves on disk and how AppState starts out. The path tests
 * call init_app_paths under a TempFolder and then inspect the disk, after success and after
 * failure alike. The state tests build AppState from the paths it returns, so they stop early when
 * that call fails.
 */
#include "state/app_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "state/app_state.h"
#include "temp_folder.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Counts direct entries only, files and folders alike, without descending. The folder must exist,
// as the iterator throws otherwise.
size_t entry_count(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AppPathsTest, MissingDataFolderIsMadeWithBothFoldersAndNoFile) {
  TempFolder root;
  const fs::path data = root.path() / "nested" / "data";
  auto paths = init_app_paths(data, data / "recordings");
  ASSERT_TRUE(paths) << debug_app_error(paths.error());
  EXPECT_EQ((*paths)->scripts_dir, data / "scripts");
  EXPECT_EQ((*paths)->recordings_dir, data / "recordings");
  EXPECT_EQ((*paths)->appearance_file, data / "appearance.json");
  EXPECT_TRUE(fs::is_directory(data / "scripts"));
  EXPECT_TRUE(fs::is_directory(data / "recordings"));
  // Two entries are the two folders, so appearance.json is only named here, not created.
  EXPECT_EQ(entry_count(data), 2u);
  EXPECT_EQ(entry_count(data / "scripts"), 0u);
}

TEST(AppPathsTest, ExistingFoldersAreLeftAsTheyAre) {
  TempFolder root;
  const fs::path data = root.path() / "data";
  ASSERT_TRUE(init_app_paths(data, data / "recordings"));
  // Written before the time is taken, because adding an entry changes the folder's own
  // modification time.
  testing::write_text(data / "scripts" / "a.json", "{}");
  const auto before = fs::last_write_time(data / "scripts");
  auto again = init_app_paths(data, data / "recordings");
  ASSERT_TRUE(again);
  EXPECT_EQ(fs::last_write_time(data / "scripts"), before);
  EXPECT_EQ(testing::read_text(data / "scripts" / "a.json"), "{}");
  EXPECT_EQ(entry_count(data), 2u);
}

TEST(AppPathsTest, DataFolderThatIsAFileFailsWithIo) {
  TempFolder root;
  const fs::path data = root.path() / "data";
  testing::write_text(data, "not a folder");
  auto paths = init_app_paths(data, data / "recordings");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().kind(), AppError::Kind::Io);
  // 20 is ENOTDIR on Linux: a folder can't be made beneath a plain file.
  EXPECT_EQ(paths.error().detail(), "Not a directory (os error 20)");
}

TEST(AppPathsTest, RecordingsFolderFailureKeepsTheScriptsFolder) {
  TempFolder root;
  const fs::path data = root.path() / "data";
  // A plain file as the parent makes the recordings folder impossible to create, while the scripts
  // folder is unaffected.
  testing::write_text(root.path() / "blocker", "");
  auto paths = init_app_paths(data, root.path() / "blocker" / "recordings");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().kind(), AppError::Kind::Io);
  EXPECT_TRUE(fs::is_directory(data / "scripts"));
}

TEST(AppStateTest, StartsWithGenerationZeroAndNoOverlayScript) {
  TempFolder root;
  auto paths = init_app_paths(root.path() / "data", root.path() / "data" / "recordings");
  ASSERT_TRUE(paths);
  AppState state(root.path() / "resources" / "models" / "eng1", *paths);
  EXPECT_EQ(state.model_dir, root.path() / "resources" / "models" / "eng1");
  EXPECT_EQ(state.paths, *paths);
  EXPECT_EQ(state.generation.load(), 0u);
  EXPECT_FALSE(state.overlay_script_id.lock()->has_value());
}

TEST(AppStateTest, GenerationWrapsAndOverlayIdIsSharedAcrossThreads) {
  TempFolder root;
  auto paths = init_app_paths(root.path() / "data", root.path() / "data" / "recordings");
  ASSERT_TRUE(paths);
  AppState state("models", *paths);
  // The largest 32-bit value, 2^32 - 1: one more must wrap to 0.
  state.generation.store(4294967295u);
  state.generation.fetch_add(1);
  EXPECT_EQ(state.generation.load(), 0u);

  // The temporary from lock() lives until the end of the statement, so the assignment happens
  // while it exists. The join comes before the read, which makes the result certain.
  std::thread writer([&] { *state.overlay_script_id.lock() = "C0FFEE"; });
  writer.join();
  EXPECT_EQ(*state.overlay_script_id.lock(), std::optional<std::string>("C0FFEE"));
}

}  // namespace
}  // namespace vellora
