/*
 * Tests the pacer commands, which act on a PacerMap holding one pacer for each window label.
 * pacer_start creates or replaces a window's pacer, pacer_reader_at reports where the reader is,
 * and pacer_tick gives the position for a time in milliseconds. Without a pacer, or when the
 * position isn't finite, a tick gives nullopt.
 */
#include "pacer/pacer_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace vellora {
namespace {

TEST(PacerCommands, WindowWithoutPacerDoesNothing) {
  PacerMap pacers;
  pacer_reader_at(pacers, "overlay", 10.0f, 0.0);
  pacer_reset(pacers, "overlay", 10.0f);
  pacer_stop(pacers, "overlay");
  EXPECT_EQ(pacer_tick(pacers, "overlay", 0.0), std::nullopt);
  // None of the calls above may create a pacer as a side effect; only a start does.
  EXPECT_FALSE(pacers.contains("overlay"));
}

TEST(PacerCommands, StartTickAndStop) {
  PacerMap pacers;
  // A line height of 0.5 is raised to 1 and a speed of -1 to 0, as the checks below show.
  pacer_start(pacers, "overlay", 0.5f, 80.0f, -1.0f);
  ASSERT_TRUE(pacers.contains("overlay"));
  pacers.with_pacer("overlay", [](Pacer& pacer) {
    EXPECT_EQ(pacer.line_height(), 1.0f);
    EXPECT_EQ(pacer.reader_speed(), 0.0f);
  });
  EXPECT_EQ(pacer_tick(pacers, "overlay", 0.0), 80.0f);
  EXPECT_EQ(pacer_tick(pacers, "overlay", 5000.0), 80.0f);  // no report yet
  pacer_reader_at(pacers, "overlay", 200.0f, 5000.0);
  // The reader is reported at 200, ahead of 80, so the position has moved forward 16 ms later.
  EXPECT_GT(pacer_tick(pacers, "overlay", 5016.0).value(), 80.0f);
  pacer_reset(pacers, "overlay", 10.0f);
  // Exactly the reset position, although 32 ms have passed since the last tick and the reader was
  // last reported at 200.
  EXPECT_EQ(pacer_tick(pacers, "overlay", 5048.0), 10.0f);
  // Another window's pacer is its own.
  EXPECT_EQ(pacer_tick(pacers, "main", 0.0), std::nullopt);
  pacer_stop(pacers, "overlay");
  EXPECT_FALSE(pacers.contains("overlay"));
  EXPECT_EQ(pacer_tick(pacers, "overlay", 5064.0), std::nullopt);
}

TEST(PacerCommands, StartAgainStartsOver) {
  PacerMap pacers;
  pacer_start(pacers, "overlay", 20.0f, 0.0f, 50.0f);
  pacer_reader_at(pacers, "overlay", 300.0f, 0.0);
  pacer_tick(pacers, "overlay", 0.0);
  // Two ticks with the reader far ahead give the pacer a past that the second start must wipe.
  pacer_tick(pacers, "overlay", 100.0);
  pacer_start(pacers, "overlay", 30.0f, 500.0f, 7.0f);
  pacers.with_pacer("overlay", [](Pacer& pacer) {
    EXPECT_EQ(pacer.line_height(), 30.0f);
    EXPECT_EQ(pacer.position(), 500.0f);
    EXPECT_EQ(pacer.reader_speed(), 7.0f);
    EXPECT_EQ(pacer.velocity(), 0.0f);
    EXPECT_FALSE(pacer.reader_sample());
  });
  EXPECT_EQ(pacer_tick(pacers, "overlay", 200.0), 500.0f);
}

TEST(PacerCommands, NonFinitePositionIsNull) {
  PacerMap pacers;
  const float huge = std::numeric_limits<float>::infinity();
  pacer_start(pacers, "overlay", 20.0f, huge, 0.0f);
  EXPECT_EQ(pacer_tick(pacers, "overlay", 0.0), std::nullopt);
  pacer_reset(pacers, "overlay", std::nanf(""));
  EXPECT_EQ(pacer_tick(pacers, "overlay", 0.0), std::nullopt);
  // A finite reset brings the pacer back; the earlier NaN leaves no trace.
  pacer_reset(pacers, "overlay", 5.0f);
  EXPECT_EQ(pacer_tick(pacers, "overlay", 0.0), 5.0f);
}

// Frames, reports and restarts from several threads at once.
TEST(PacerCommands, ConcurrentCallsAreSafe) {
  // The third thread removes the pacer now and then, so the other two may find it or not, and
  // their results aren't checked.
  PacerMap pacers;
  pacer_start(pacers, "overlay", 20.0f, 0.0f, 10.0f);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) pacer_tick(pacers, "overlay", i * 16.0);
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) pacer_reader_at(pacers, "overlay", i * 2.0f, i * 16.0);
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) {
      pacer_start(pacers, "overlay", 20.0f, 0.0f, 10.0f);
      pacer_reset(pacers, "overlay", 1.0f);
      if (i % 7 == 0) pacer_stop(pacers, "overlay");
    }
  });
  for (auto& thread : threads) thread.join();
  // A fresh start makes the outcome the same however the threads interleaved.
  pacer_start(pacers, "overlay", 20.0f, 3.0f, 0.0f);
  EXPECT_EQ(pacer_tick(pacers, "overlay", 0.0), 3.0f);
}

}  // namespace
}  // namespace vellora
