/*
 * Sends the pacer commands with the calling window's label as the last argument and checks that
 * pacers are kept per window. Start creates one, tick answers its position or null when there is
 * none, and reset and stop also accept a window without one. State carries over between the calls
 * of a test, so their order matters.
 */
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace vellora::app {
namespace {

using PacerCommands = testing::CommandTest;

TEST_F(PacerCommands, StartTickResetStopPerWindow) {
  // Whole numbers are accepted where floats are read.
  EXPECT_EQ(call("pacer_start", R"({"lineHeight":40,"position":100,"readingSpeed":0})", "overlay"),
            ok("null"));
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":16.5})", "overlay"), ok("100.0"));
  // Before any reading position the view stays where it started.
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":5000})", "overlay"), ok("100.0"));
  EXPECT_EQ(call("pacer_reader_at", R"({"at":180,"nowMs":5000})", "overlay"), ok("null"));
  Answer moved = call("pacer_tick", R"({"nowMs":5050})", "overlay");
  ASSERT_TRUE(moved.ok);
  // The reader at 180 is ahead of the view at 100, so 50 ms later the view must have moved
  // forward. Only the direction is checked, not the distance.
  EXPECT_GT(std::stod(moved.json), 100.0);

  // Another window has its own (absent) pacer.
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":5050})", "main"), ok("null"));
  EXPECT_EQ(call("pacer_reset", R"({"position":7.25})", "main"), ok("null"));

  EXPECT_EQ(call("pacer_reset", R"({"position":7.25})", "overlay"), ok("null"));
  // Reset also drops the reading position: nearly a second after the last tick the view still
  // rests at 7.25 and doesn't head for 180.
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":6000})", "overlay"), ok("7.25"));
  EXPECT_EQ(call("pacer_stop", "{}", "overlay"), ok("null"));
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":6016})", "overlay"), ok("null"));
  EXPECT_EQ(call("pacer_stop", "{}", "overlay"), ok("null"));
  EXPECT_TRUE(app->events().empty());
}

TEST_F(PacerCommands, ArgumentsAreReadInOrderBeforeAnythingChanges) {
  // Position is wrong here too, but lineHeight is read first, so its error is the one answered.
  EXPECT_EQ(call("pacer_start", R"({"position":"x"})", "overlay"),
            error("invalid args `lineHeight` for command `pacer_start`: command pacer_start "
                  "missing required key lineHeight"));
  EXPECT_EQ(call("pacer_start", R"({"lineHeight":40,"position":"x","readingSpeed":1})", "overlay"),
            error("invalid args `position` for command `pacer_start`: invalid type: string \"x\", "
                  "expected f32"));
  // Null means that neither failed start left a pacer behind.
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":1})", "overlay"), ok("null"));
  EXPECT_EQ(call("pacer_reader_at", R"({"at":1})", "overlay"),
            error("invalid args `nowMs` for command `pacer_reader_at`: command pacer_reader_at "
                  "missing required key nowMs"));
}

TEST_F(PacerCommands, NeedTheCallingWindow) {
  // With std::nullopt the call comes from no window, so there is no label to look a pacer up by,
  // and even stop fails.
  EXPECT_EQ(call("pacer_stop", "{}", std::nullopt), error(kNotAWebviewWindow));
  EXPECT_EQ(call("pacer_tick", R"({"nowMs":1})", std::nullopt), error(kNotAWebviewWindow));
}

}  // namespace
}  // namespace vellora::app
