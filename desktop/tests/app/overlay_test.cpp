/*
 * Drives the overlay commands and the window and menu event handlers against a recording
 * application handle, then compares its journal with an exact list. Commands go in through call(),
 * which leaves an "answer ..." line behind, so one journal shows the order of events, window
 * operations and the answer. The stored script id is read back with the overlay_script command.
 * Handlers called directly, such as on_window_event, leave no answer line.
 */
#include "app/overlay.h"

#include <gtest/gtest.h>

#include "app/app_events.h"
#include "command_fixture.h"

namespace vellora::app {
namespace {

using Lines = std::vector<std::string>;
using testing::CommandTest;

using OverlayCommands = CommandTest;

TEST_F(OverlayCommands, OpenSendsFloatThenShowsAndFocuses) {
  EXPECT_EQ(call("overlay_script"), ok("null"));
  EXPECT_EQ(call("overlay_open", R"({"scriptId":"A"})"), ok("null"));
  EXPECT_EQ(call("overlay_open", R"({"scriptId":"B"})"), ok("null"));
  // The first query gives one line and each open gives four: 1 + 2 * 4 = 9. The second open shows
  // and focuses a window that is already visible, and its id replaces the first one.
  EXPECT_EQ(app->journal(), (Lines{
                                "answer ok null",
                                "emit_to overlay float \"A\"",
                                "show overlay",
                                "focus overlay",
                                "answer ok null",
                                "emit_to overlay float \"B\"",
                                "show overlay",
                                "focus overlay",
                                "answer ok null",
                            }));
  EXPECT_EQ(call("overlay_script"), ok("\"B\""));
  EXPECT_TRUE(app->windows["overlay"].visible);
}

// Open addresses the overlay alone with emit_to, but close uses emit_all, so the main window also
// learns that no script is floating.
TEST_F(OverlayCommands, CloseHidesClearsAndTellsEveryWindow) {
  ASSERT_EQ(call("overlay_open", R"({"scriptId":"A"})"), ok("null"));
  app->clear_journal();
  EXPECT_EQ(call("overlay_close"), ok("null"));
  EXPECT_EQ(app->journal(), (Lines{"hide overlay", "emit_all float null", "answer ok null"}));
  EXPECT_FALSE(app->windows["overlay"].visible);
  EXPECT_EQ(call("overlay_script"), ok("null"));

  // Closing a closed overlay does it all again.
  app->clear_journal();
  EXPECT_EQ(call("overlay_close"), ok("null"));
  EXPECT_EQ(app->journal(), (Lines{"hide overlay", "emit_all float null", "answer ok null"}));
}

// A missing window is found only after the id is stored and the event sent, and neither is undone.
// The empty id is kept as the string "", which is distinct from null, the answer when no script is
// stored.
TEST_F(OverlayCommands, WithoutTheWindowTheIdIsStillStoredAndSent) {
  app->windows.erase("overlay");
  EXPECT_EQ(call("overlay_open", R"({"scriptId":""})"), error("The overlay isn't available."));
  EXPECT_EQ(call("overlay_script"), ok("\"\""));
  EXPECT_EQ(app->events_named("float").size(), 1u);

  app->clear_journal();
  EXPECT_EQ(call("overlay_close"), ok("null"));
  // Closing still succeeds. The recording handle writes no hide line for a window it doesn't have,
  // so the journal starts with the event.
  EXPECT_EQ(app->journal(), (Lines{"emit_all float null", "answer ok null"}));
}

// The recording handle returns show_error before it marks the window visible or writes a line, so
// a failed show leaves no trace of its own. The missing focus line proves that open stopped there.
TEST_F(OverlayCommands, FailedShowAnswersTheFrameworkTextAndSkipsFocus) {
  app->windows["overlay"].show_error = "runtime error: the event loop has been closed";
  EXPECT_EQ(call("overlay_open", R"({"scriptId":"A\"1"})"),
            error("runtime error: the event loop has been closed"));
  EXPECT_EQ(app->journal(),
            (Lines{"emit_to overlay float \"A\\\"1\"",
                   "answer error \"runtime error: the event loop has been closed\""}));
  EXPECT_EQ(call("overlay_script"), ok("\"A\\\"1\""));
}

TEST_F(OverlayCommands, ArgumentErrorChangesNothing) {
  EXPECT_EQ(call("overlay_open", R"({"scriptId":7})"),
            error("invalid args `scriptId` for command `overlay_open`: invalid type: integer `7`, "
                  "expected a string"));
  // The stored id is still null, so the bad argument was rejected before the command touched any
  // state.
  EXPECT_EQ(call("overlay_script"), ok("null"));
  EXPECT_TRUE(app->events().empty());
}

using WindowEvents = CommandTest;

TEST_F(WindowEvents, CloseRequestOnTheOverlayOnlyHidesIt) {
  ASSERT_EQ(call("overlay_open", R"({"scriptId":"A"})"), ok("null"));
  app->clear_journal();
  AppWindowEvent close{AppWindowEvent::Kind::CloseRequested};
  on_window_event(*app, "overlay", close);
  // Preventing the close keeps the window alive for the next open. The script is ended just as
  // overlay_close does it, without an answer line because no command ran.
  EXPECT_TRUE(close.close_prevented);
  EXPECT_EQ(app->journal(), (Lines{"hide overlay", "emit_all float null"}));
  EXPECT_FALSE(app->exit_code.has_value());
  EXPECT_TRUE(app->windows.contains("overlay"));
  EXPECT_EQ(call("overlay_script"), ok("null"));
}

TEST_F(WindowEvents, ClosingTheMainWindowExitsWithZero) {
  ASSERT_EQ(call("overlay_open", R"({"scriptId":"A"})"), ok("null"));
  AppWindowEvent close{AppWindowEvent::Kind::CloseRequested};
  on_window_event(*app, "main", close);
  EXPECT_FALSE(close.close_prevented);
  EXPECT_EQ(app->exit_code, 0);
}

TEST_F(WindowEvents, TheOverlayDestroyedEndsFollowingAndKeepsTheApplication) {
  ASSERT_EQ(call("overlay_open", R"({"scriptId":"A"})"), ok("null"));
  ASSERT_EQ(call("pacer_start", R"({"lineHeight":40,"position":0,"readingSpeed":50})", "overlay"),
            ok("null"));
  // The record is erased first because a destroyed window is already gone when its event arrives.
  // The handler must therefore clear the script without relying on the window.
  app->windows.erase("overlay");
  app->clear_journal();
  AppWindowEvent overlay_gone{AppWindowEvent::Kind::Destroyed};
  on_window_event(*app, "overlay", overlay_gone);
  EXPECT_FALSE(app->exit_code.has_value());
  EXPECT_EQ(app->journal(), (Lines{"emit_all float null"}));
  EXPECT_EQ(call("overlay_script"), ok("null"));
  // The pacer started above would answer a number if it still existed, so null shows that
  // destroying its window removed it.
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":100})", "overlay"), ok("null"));
}

TEST_F(WindowEvents, TheMainWindowDestroyedWithoutACloseRequestExitsWithZero) {
  AppWindowEvent main_gone{AppWindowEvent::Kind::Destroyed};
  on_window_event(*app, "main", main_gone);
  EXPECT_EQ(app->exit_code, 0);
}

TEST_F(WindowEvents, OtherEventsAreIgnored) {
  AppWindowEvent other{AppWindowEvent::Kind::Other};
  on_window_event(*app, "main", other);
  on_window_event(*app, "overlay", other);
  EXPECT_FALSE(other.close_prevented);
  EXPECT_TRUE(app->journal().empty());
}

using MenuEvents = CommandTest;

TEST_F(MenuEvents, QuitExitsWithZeroAndOtherIdsDoNothing) {
  // Ids are matched exactly: another case, a trailing space and an empty id all miss. An exit
  // would have written "exit 0" to the journal.
  for (std::string id : {"Quit", "quit ", "about", ""}) on_menu_event(*app, id);
  EXPECT_TRUE(app->journal().empty());
  // The installed handler is the one that reaches on_menu_event.
  ASSERT_TRUE(app->menu_handler);
  app->menu_handler(*app, "quit");
  EXPECT_EQ(app->exit_code, 0);
}

}  // namespace
}  // namespace vellora::app
