/*
 * Exercises what happens to a downloaded update when the app quits or restarts. The cases on the
 * fixture either let check_for_updates fetch a signed package from the loopback server into the
 * pending slot, or fill the slot by hand. They then drive handle_run_event or update_restart. The
 * outcome is read from the log records, the files under holder_, the slot and the restarts noted
 * by the fake host. The slot is shared by the whole process, so it has to be emptied between
 * tests.
 */
#include "updater/update_install.h"

#include <gtest/gtest.h>

#include <set>

#include "update_flow_fixture.h"
#include "updater/update_check.h"

namespace vellora::updater {
namespace {

namespace fs = std::filesystem;

using testing::UpdateFlow;

// Symlinks are listed under their own names. lexically_relative works on the text of the paths,
// whereas fs::relative would resolve libonnxruntime.so to the library it points to.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

// Adds an installed bundle marked "old version", so that a test can tell from the executable's
// text whether an install took place.
class UpdateInstall : public UpdateFlow {
 public:
  void SetUp() override {
    // The base goes first: the code below changes the host_ that it configures.
    UpdateFlow::SetUp();
    holder_ = dir_.path() / "apps";
    // The executable ends up at apps/vellora/bin/vellora, so three levels above it is apps, the
    // folder that has to accept the probe.
    executable_ = testing::install_bundle(holder_ / "vellora", "old version");
    host_.executable = executable_;
  }

  // Downloads `package` as version 0.2.0 into the slot.
  void download(const std::vector<uint8_t>& package) {
    // Signed with key_, whose public half the host is configured with, so the check accepts the
    // package.
    publish("0.2.0", package);
    check_for_updates(host_, false);
    ASSERT_EQ(update_ready(), "0.2.0");
    // Drops what the check logged, so that tests can compare the complete list of records left by
    // the install.
    capture_.clear();
  }

  // Builds a list of exactly one record. Comparing it with updater_records() also fails when
  // something extra was logged.
  std::vector<log::Record> logged(spdlog::level::level_enum level, std::string text) const {
    return {{level, "vellora_desktop::updater", std::move(text)}};
  }

  // The parent of the bundle folder, not the bundle itself. The probe is created here.
  fs::path holder_;
  fs::path executable_;
};

// Storing replaces: 0.3.0 pushes out 0.2.0 together with its bytes, and taking leaves the slot
// empty. There is no fixture here, so the test empties the slot itself.
TEST(PendingUpdateSlot, HoldsOneUpdateAtATime) {
  (void)take_pending_update();
  EXPECT_EQ(pending_update_version(), std::nullopt);
  store_pending_update({UpdateRecord{.version = "0.2.0"}, {1, 2}});
  store_pending_update({UpdateRecord{.version = "0.3.0"}, {3}});
  EXPECT_EQ(pending_update_version(), "0.3.0");
  auto taken = take_pending_update();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->bytes, std::vector<uint8_t>{3});
  EXPECT_EQ(pending_update_version(), std::nullopt);
  EXPECT_EQ(update_ready(), std::nullopt);
}

TEST_F(UpdateInstall, QuitInstallsIntoAWritableFolder) {
  download(testing::make_bundle_package("new version"));
  handle_run_event(host_, RunEvent::Exit);
  EXPECT_EQ(updater_records(), logged(spdlog::level::info, "update 0.2.0 installed on quit"));
  EXPECT_EQ(testing::read_file(executable_), "new version");
  EXPECT_FALSE(fs::exists(holder_ / kProbeFileName));
  // The full listing also shows that no working files stay behind next to the bundle.
  EXPECT_EQ(tree(holder_),
            (std::set<std::string>{"vellora", "vellora/bin", "vellora/bin/vellora", "vellora/lib",
                                   "vellora/lib/libonnxruntime.so",
                                   "vellora/lib/libonnxruntime.so.1", "vellora/resources",
                                   "vellora/resources/models", "vellora/resources/models/eng1"}));
  // Installing on quit uses up the update and, unlike update_restart, starts nothing.
  EXPECT_EQ(update_ready(), std::nullopt);
  EXPECT_TRUE(host_.restarts.empty());
}

TEST_F(UpdateInstall, QuitWithoutUpdateTouchesNothing) {
  // Adding or removing an entry changes a folder's modification time, so even a probe that was
  // deleted again would show.
  auto before = fs::last_write_time(holder_);
  handle_run_event(host_, RunEvent::Exit);
  EXPECT_TRUE(updater_records().empty());
  // No probe was written: the folder's modification time is unchanged.
  EXPECT_EQ(fs::last_write_time(holder_), before);
}

// Only Exit takes the update out of the slot; after another event it is still there for a later
// quit.
TEST_F(UpdateInstall, OtherRunEventsAreIgnored) {
  download(testing::make_bundle_package("new version"));
  handle_run_event(host_, RunEvent::Other);
  EXPECT_EQ(update_ready(), "0.2.0");
  EXPECT_EQ(testing::read_file(executable_), "old version");
  EXPECT_TRUE(updater_records().empty());
}

TEST_F(UpdateInstall, QuitWaitsWhenTheFolderCannotHoldFiles) {
  // The folder holding the bundle is a regular file: the probe cannot be written.
  testing::write_file(dir_.path() / "blocker", "plain file");
  // Three levels above this path is blocker itself.
  host_.executable = dir_.path() / "blocker" / "vellora" / "bin" / "vellora";
  download(testing::make_bundle_package("new version"));
  // Taken after the download, because publish writes the manifest and the package below the same
  // folder.
  auto before = tree(dir_.path());
  handle_run_event(host_, RunEvent::Exit);
  EXPECT_EQ(updater_records(),
            logged(spdlog::level::info, "update 0.2.0 waits: the app's folder isn't writable"));
  EXPECT_EQ(tree(dir_.path()), before);
  EXPECT_EQ(testing::read_file(dir_.path() / "blocker"), "plain file");
  // Although the log says the update waits, the quit has taken it out of the slot.
  EXPECT_EQ(update_ready(), std::nullopt);
}

// With a link already under the probe's name, the quit counts the folder as not writable, leaves
// the link's target alone and removes the link.
TEST_F(UpdateInstall, QuitNeverWritesThroughALinkInThePlaceOfTheProbe) {
  download(testing::make_bundle_package("new version"));
  fs::path elsewhere = dir_.path() / "notes.txt";
  testing::write_file(elsewhere, "keep me");
  fs::create_symlink(elsewhere, holder_ / kProbeFileName);
  handle_run_event(host_, RunEvent::Exit);
  EXPECT_EQ(testing::read_file(elsewhere), "keep me");
  EXPECT_EQ(updater_records(),
            logged(spdlog::level::info, "update 0.2.0 waits: the app's folder isn't writable"));
  // symlink_status looks at the link itself and not at notes.txt, so this proves that the link is
  // gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(holder_ / kProbeFileName)));
  EXPECT_EQ(testing::read_file(executable_), "old version");
}

TEST_F(UpdateInstall, QuitWaitsWhenTheFolderIsImmutable) {
  download(testing::make_bundle_package("new version"));
  // Root may write anywhere but into an immutable folder.
  if (!testing::run("chattr +i '" + holder_.string() + "'")) {
    GTEST_SKIP() << "chattr +i is not available on this file system";
  }
  auto before = tree(holder_);
  handle_run_event(host_, RunEvent::Exit);
  // The flag has to come off again, or the temporary folder could not be deleted when the test
  // ends.
  testing::run("chattr -i '" + holder_.string() + "'");
  EXPECT_EQ(updater_records(),
            logged(spdlog::level::info, "update 0.2.0 waits: the app's folder isn't writable"));
  EXPECT_EQ(tree(holder_), before);
  EXPECT_EQ(testing::read_file(executable_), "old version");
}

TEST_F(UpdateInstall, QuitWaitsWhenTheExecutableIsUnknownOrTooShallow) {
  // No path at all, then paths too short to have a folder three levels up: "/bin/vellora" reaches
  // "/" after two steps and has nowhere left to go.
  for (std::optional<fs::path> executable :
       {std::optional<fs::path>(), std::optional<fs::path>("/vellora"),
        std::optional<fs::path>("/bin/vellora"), std::optional<fs::path>("vellora")}) {
    // Each quit takes the update, so every path needs a fresh download.
    download(testing::make_bundle_package("new version"));
    host_.executable = executable;
    handle_run_event(host_, RunEvent::Exit);
    EXPECT_EQ(updater_records(),
              logged(spdlog::level::info, "update 0.2.0 waits: the app's folder isn't writable"));
    capture_.clear();
  }
}

// The package is properly signed, so it passes verification and is refused only for its contents.
TEST_F(UpdateInstall, QuitLogsAFailedInstallAndKeepsTheOldVersion) {
  using Kind = testing::PackageEntry::Kind;
  download(
      testing::make_package({{Kind::Folder, "vellora/"}, {Kind::File, "vellora/README", "x"}}));
  handle_run_event(host_, RunEvent::Exit);
  EXPECT_EQ(updater_records(),
            logged(spdlog::level::err,
                   "update install on quit: the update package is unusable: it holds no "
                   "bin/vellora"));
  EXPECT_EQ(testing::read_file(executable_), "old version");
  // Just what install_bundle created: nothing of the refused package, such as its README, was left
  // in the folder.
  EXPECT_EQ(tree(holder_), (std::set<std::string>{"vellora", "vellora/bin", "vellora/bin/vellora",
                                                  "vellora/lib"}));
}

TEST_F(UpdateInstall, BytesAreVerifiedAgainBeforeInstalling) {
  download(testing::make_bundle_package("new version"));
  auto update = take_pending_update();
  ASSERT_TRUE(update);
  // Only the bytes change; the record keeps the signature made for the original package, so the
  // two no longer match.
  update->bytes = testing::make_bundle_package("tampered");
  store_pending_update(*update);
  handle_run_event(host_, RunEvent::Exit);
  EXPECT_EQ(updater_records(), logged(spdlog::level::err,
                                      "update install on quit: the package's signature does not "
                                      "verify"));
  EXPECT_EQ(testing::read_file(executable_), "old version");

  // Filled again so that the restart path meets the altered bytes too.
  store_pending_update(*update);
  // The caller gets a short general message; the precise reason goes to the log, as
  // RestartTwiceAfterAFailedInstall shows.
  EXPECT_EQ(update_restart(host_).error(), "Couldn't install the update.");
  EXPECT_TRUE(host_.restarts.empty());
  EXPECT_EQ(testing::read_file(executable_), "old version");
}

TEST_F(UpdateInstall, RestartWithoutUpdate) {
  auto restarted = update_restart(host_);
  ASSERT_FALSE(restarted);
  EXPECT_EQ(restarted.error(), "No update is waiting.");
  EXPECT_TRUE(updater_records().empty());
}

// FakeHost notes the path instead of starting it. It is the same path as before the install, now
// with new contents. Success logs nothing here, while a quit logs an info record.
TEST_F(UpdateInstall, RestartInstallsAndRunsTheNewExecutable) {
  download(testing::make_bundle_package("new version"));
  auto restarted = update_restart(host_);
  ASSERT_TRUE(restarted) << restarted.error();
  EXPECT_EQ(host_.restarts, std::vector<fs::path>{executable_});
  EXPECT_EQ(testing::read_file(executable_), "new version");
  EXPECT_EQ(update_ready(), std::nullopt);
  EXPECT_TRUE(updater_records().empty());
}

// A failed install uses up the update as well, so the second call finds an empty slot instead of
// trying the same package again.
TEST_F(UpdateInstall, RestartTwiceAfterAFailedInstall) {
  using Kind = testing::PackageEntry::Kind;
  download(
      testing::make_package({{Kind::Folder, "vellora/"}, {Kind::File, "vellora/README", "x"}}));

  auto first = update_restart(host_);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Couldn't install the update.");
  EXPECT_EQ(updater_records(),
            logged(spdlog::level::err,
                   "update install: the update package is unusable: it holds no bin/vellora"));
  EXPECT_EQ(update_ready(), std::nullopt);

  auto second = update_restart(host_);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "No update is waiting.");
  EXPECT_TRUE(host_.restarts.empty());
  EXPECT_EQ(testing::read_file(executable_), "old version");
}

TEST_F(UpdateInstall, RestartThatCannotRunTheNewExecutable) {
  download(testing::make_bundle_package("new version"));
  // Makes FakeHost::restart report a failure, which happens after the files have been replaced.
  host_.restart_failure = "couldn't start it: Permission denied";
  auto restarted = update_restart(host_);
  ASSERT_FALSE(restarted);
  // The install worked: the new version is in place for the next start.
  EXPECT_EQ(restarted.error(), "Vellora 0.2.0 is ready. Restart to update.");
  EXPECT_EQ(updater_records(),
            logged(spdlog::level::err,
                   "update 0.2.0 installed, but the restart failed: couldn't start it: "
                   "Permission denied"));
  EXPECT_EQ(testing::read_file(executable_), "new version");
}

// The running version is 0.1.2, set by the base fixture. The cases are the same version, an older
// one, and the same one with a leading "v". The slot is filled directly, and the signatures are
// valid, so the version comparison alone causes the refusal.
TEST_F(UpdateInstall, OnlyAVersionNewerThanTheRunningOneIsInstalled) {
  auto package = testing::make_bundle_package("signed long ago");
  for (const std::string version : {"0.1.2", "0.1.1", "v0.1.2"}) {
    SCOPED_TRACE(version);
    // Signed for that version, as an old release was.
    const PendingUpdate update{
        UpdateRecord{.version = version,
                     .signature = testing::sign(key_, package, dir_.path(), version),
                     .public_key = key_.public_key_base64},
        package};
    store_pending_update(update);
    handle_run_event(host_, RunEvent::Exit);
    EXPECT_EQ(updater_records(),
              logged(spdlog::level::err, "update install on quit: the update " + version +
                                             " is not newer than the running version 0.1.2"));
    // Stored once more for the restart path, which must refuse it as well.
    store_pending_update(update);
    EXPECT_EQ(update_restart(host_).error(), "Couldn't install the update.");
    EXPECT_TRUE(host_.restarts.empty());
    EXPECT_EQ(testing::read_file(executable_), "old version");
    capture_.clear();
  }
}

// From /opt/apps/vellora/bin/vellora one level up is bin, two is vellora and three is apps.
// Arriving exactly at "/" is allowed; a path that runs out of parents sooner gives nullopt.
TEST(FolderAbove, CountsLevelsUpFromTheExecutable) {
  EXPECT_EQ(folder_above("/opt/apps/vellora/bin/vellora", 2), fs::path("/opt/apps/vellora"));
  EXPECT_EQ(folder_above("/opt/apps/vellora/bin/vellora", 3), fs::path("/opt/apps"));
  EXPECT_EQ(folder_above("/vellora/bin/vellora", 3), fs::path("/"));
  EXPECT_EQ(folder_above("/bin/vellora", 3), std::nullopt);
  EXPECT_EQ(folder_above("bin/vellora", 3), std::nullopt);
}

}  // namespace
}  // namespace vellora::updater
