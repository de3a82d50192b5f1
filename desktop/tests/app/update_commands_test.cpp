// update_ready and update_restart through the dispatcher, over the recording
// handle and the process-wide pending-update slot.
#include <gtest/gtest.h>

#include "app/app_events.h"
#include "command_fixture.h"
#include "log/log.h"
#include "updater/pending_update.h"
#include "updater_test_support.h"

namespace vellora::app::testing {
namespace {

namespace fs = std::filesystem;

// The pending update lives in one slot for the whole process, so it is emptied before and after
// each test. Otherwise an update left waiting by one test would be answered in the next.
class UpdateCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    (void)updater::take_pending_update();
  }
  void TearDown() override { (void)updater::take_pending_update(); }

  // Keeps only the updater's own records, so lines logged by other parts don't upset the exact
  // counts below.
  std::vector<log::Record> updater_records() const {
    std::vector<log::Record> out;
    for (auto& record : capture.records()) {
      if (record.target == "vellora_desktop::updater") out.push_back(record);
    }
    return out;
  }

  log::LogCapture capture;
};

TEST_F(UpdateCommands, ReadyAnswersTheWaitingVersion) {
  EXPECT_EQ(call("update_ready"), ok("null"));

  updater::store_pending_update({updater::UpdateRecord{.version = "0.2.0"}, {1}});
  EXPECT_EQ(call("update_ready"), ok("\"0.2.0\""));
  // The version is answered as a JSON string, whatever it holds.
  updater::store_pending_update({updater::UpdateRecord{.version = "0.3.0 \"beta\""}, {1}});
  // The second store replaced 0.2.0 without a take in between. The extra argument has no effect on
  // the answer.
  EXPECT_EQ(call("update_ready", R"({"ignored": 1})"), ok(R"("0.3.0 \"beta\"")"));
  // Asking does not take the update.
  EXPECT_EQ(updater::pending_update_version(), "0.3.0 \"beta\"");
  EXPECT_TRUE(app->events().empty());
}

TEST_F(UpdateCommands, RestartWithoutAnUpdateSaysSo) {
  EXPECT_EQ(call("update_restart"), error("No update is waiting."));
  EXPECT_EQ(app->restarts, 0);
  EXPECT_TRUE(app->events().empty());
  // Having nothing to install is an ordinary answer, not a failure worth a log line.
  EXPECT_TRUE(updater_records().empty());
}

TEST_F(UpdateCommands, RestartDropsAnUpdateThatFailsToVerify) {
  updater::store_pending_update(
      {updater::UpdateRecord{.version = "0.2.0", .signature = "bm90IGEgc2lnbmF0dXJl"}, {1, 2, 3}});

  // The caller gets a general sentence, while the cause goes to the log as a single error record.
  // Only the start of that record is compared, since the rest depends on how verification failed.
  EXPECT_EQ(call("update_restart"), error("Couldn't install the update."));
  auto logged = updater_records();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, spdlog::level::err);
  EXPECT_TRUE(logged[0].text.starts_with("update install: ")) << logged[0].text;
  EXPECT_EQ(app->restarts, 0);

  // The update is gone, not put back.
  EXPECT_EQ(call("update_ready"), ok("null"));
  // The first attempt took the update out of the slot, so a retry finds nothing waiting and
  // doesn't fail on the same package again.
  EXPECT_EQ(call("update_restart"), error("No update is waiting."));
  EXPECT_TRUE(app->events().empty());
}

TEST_F(UpdateCommands, RestartInstallsThenRestarts) {
  updater::testing::TempDir scratch;
  const fs::path bundle = scratch.path() / "apps" / "vellora";
  const fs::path executable = updater::testing::install_bundle(bundle, "old version");
  // The recording handle's executable is <resources>/../bin/vellora.
  app->resource_folder = bundle / "resources";
  // Checks the arrangement itself: bundle/resources leads back to bundle and then to bin/vellora.
  // If the two paths differed, the install would work on another file than the one read below.
  ASSERT_EQ(app->executable_path().value(), executable);

  // The key pair is made for this test and its public half travels in the record, so the package
  // passes a real signature check.
  auto key = updater::testing::make_key(scratch.path(), "test");
  auto package = updater::testing::make_bundle_package("new version");
  updater::UpdateRecord record{.version = "0.2.0",
                               .signature = updater::testing::sign(key, package, scratch.path()),
                               .public_key = key.public_key_base64};
  updater::store_pending_update({record, package});

  Answer answer = call("update_restart");
  // The handle only counts restarts, so the test goes on and can look at the replaced executable
  // and the emptied slot.
  EXPECT_EQ(app->restarts, 1);
  EXPECT_EQ(updater::testing::read_file(executable), "new version");
  EXPECT_EQ(updater::pending_update_version(), std::nullopt);
  // The application's restart never returns; the recording one does, and
  // the call then says what any restart that did not happen says.
  EXPECT_EQ(answer, error("Vellora 0.2.0 is ready. Restart to update."));
}

TEST_F(UpdateCommands, MenuToggleStoresTheNegationAndLeavesTheMenu) {
  // No setting at start-up: the item starts checked.
  ASSERT_TRUE(app->installed_menu);
  // A copy, so the reference to the item below doesn't depend on the handle's menu staying in
  // place.
  const MenuBar installed = *app->installed_menu;
  // The item is found by position and then confirmed by its id. at() throws when the menu is
  // shorter, which fails the test instead of reading past the end.
  const MenuItem& item = installed.submenus.at(0).items.at(3);
  ASSERT_EQ(item.id, "auto-updates");
  EXPECT_TRUE(item.checked);

  // An unreadable setting counts as on, so the first choice turns it off.
  const fs::path setting = app->data_folder / "updates.json";
  updater::testing::write_file(setting, "{not json");
  const std::vector<std::pair<std::string, std::string>> steps = {
      {R"({"auto_check":false})", "automatic update checks off"},
      {R"({"auto_check":true})", "automatic update checks on"},
  };
  // Each round starts from the file the previous one wrote: unreadable counts as on, so false is
  // stored, and false then becomes true.
  for (const auto& [stored, line] : steps) {
    // Emptied each round so that the comparison sees exactly the one record this choice logged.
    capture.clear();
    app->menu_handler(*app, "auto-updates");
    EXPECT_EQ(updater::testing::read_file(setting), stored);
    EXPECT_EQ(updater_records(),
              (std::vector<log::Record>{{spdlog::level::info, "vellora_desktop::updater", line}}));
  }
  EXPECT_EQ(app->installed_menu->submenus.at(0).items.at(3).checked, true);
  EXPECT_TRUE(app->journal().empty());
  // Changing the setting doesn't start an update check of its own.
  EXPECT_TRUE(app->tasks.empty());
}

TEST_F(UpdateCommands, MenuCheckStartsOneTaskPerChoiceWithoutWaiting) {
  app->menu_handler(*app, "check-updates");
  app->menu_handler(*app, "check-updates");
  // The tasks are queued but never run here, so the test covers the menu handler alone and no
  // check takes place. A second choice isn't merged with the first while that one is waiting.
  EXPECT_EQ(app->tasks.size(), 2u);
  EXPECT_TRUE(app->journal().empty());
  EXPECT_TRUE(app->dialogs.empty());
}

}  // namespace
}  // namespace vellora::app::testing
