#include "pacer/pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellora {
namespace {

constexpr float kLine = 20.0f;  // px

// Ticks every 16 ms from `from_ms` up to `to_ms`; returns the last position.
float run(Pacer& pacer, double from_ms, double to_ms) {
  float position = pacer.position();
  for (double now = from_ms; now <= to_ms; now += 16.0) position = pacer.tick(now);
  return position;
}

TEST(Pacer, StartClampsLineHeightAndReadingSpeed) {
  const Pacer small(0.25f, 10.0f, -3.0f);
  EXPECT_EQ(small.line_height(), 1.0f);
  EXPECT_EQ(small.reader_speed(), 0.0f);
  EXPECT_EQ(small.position(), 10.0f);
  EXPECT_EQ(small.velocity(), 0.0f);
  EXPECT_FALSE(small.reversing());
  const Pacer usual(kLine, 0.0f, 42.0f);
  EXPECT_EQ(usual.line_height(), kLine);
  EXPECT_EQ(usual.reader_speed(), 42.0f);
}

TEST(Pacer, WaitsForTheFirstReport) {
  Pacer pacer(kLine, 120.0f, 50.0f);
  EXPECT_EQ(pacer.tick(0.0), 120.0f);
  EXPECT_EQ(pacer.tick(16.0), 120.0f);
  EXPECT_EQ(pacer.tick(600000.0), 120.0f);
  EXPECT_EQ(pacer.velocity(), 0.0f);
}

TEST(Pacer, FirstTickAfterStartOrResetOnlyRecordsItsTime) {
  Pacer pacer(kLine, 0.0f, 0.0f);
  pacer.reader_at(1000.0f, 0.0);
  EXPECT_EQ(pacer.tick(500.0), 0.0f);
  EXPECT_EQ(pacer.velocity(), 0.0f);
  EXPECT_GT(pacer.tick(516.0), 0.0f);

  pacer.reset(300.0f);
  EXPECT_EQ(pacer.velocity(), 0.0f);
  EXPECT_FALSE(pacer.reader_sample());
  pacer.reader_at(1000.0f, 600.0);
  EXPECT_EQ(pacer.tick(616.0), 300.0f);  // first tick since the reset: dt = 0
  EXPECT_GT(pacer.tick(632.0), 300.0f);
}

// With no pace the motion depends only on the frame step, so a 250 ms pause
// must move exactly as far as a 100 ms one.
TEST(Pacer, FrameStepIsAtMostATenthOfASecond) {
  Pacer paused(kLine, 0.0f, 0.0f);
  Pacer steady(kLine, 0.0f, 0.0f);
  paused.reader_at(1000.0f, 0.0);
  steady.reader_at(1000.0f, 0.0);
  paused.tick(0.0);
  steady.tick(0.0);
  const float after_pause = paused.tick(250.0);
  EXPECT_EQ(after_pause, steady.tick(100.0));
  EXPECT_GT(after_pause, 0.0f);
  // A clock that runs backwards moves nothing.
  const float before = paused.position();
  EXPECT_EQ(paused.tick(200.0), before);
}

TEST(Pacer, FirstReportOnlyStoresTheSample) {
  Pacer pacer(kLine, 0.0f, 30.0f);
  pacer.reader_at(200.0f, 1000.0);
  ASSERT_TRUE(pacer.reader_sample());
  EXPECT_EQ(pacer.reader_sample()->time_ms, 1000.0);
  EXPECT_EQ(pacer.reader_sample()->at, 200.0f);
  EXPECT_EQ(pacer.reader_speed(), 30.0f);
}

struct ReportCase {
  const char* name;
  float start_speed;
  float second_at;
  double second_ms;
  float speed;      // reader_speed after the second report
  double stamp_ms;  // sample time after it
};

class SecondReport : public ::testing::TestWithParam<ReportCase> {};

// The first report is at 100 px, at 1000 ms.
TEST_P(SecondReport, UpdatesPaceAndStamp) {
  const ReportCase& c = GetParam();
  Pacer pacer(kLine, 0.0f, c.start_speed);
  pacer.reader_at(100.0f, 1000.0);
  pacer.reader_at(c.second_at, c.second_ms);
  EXPECT_FLOAT_EQ(pacer.reader_speed(), c.speed);
  ASSERT_TRUE(pacer.reader_sample());
  EXPECT_EQ(pacer.reader_sample()->time_ms, c.stamp_ms);
  EXPECT_EQ(pacer.reader_sample()->at, c.second_at);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondReport,
    ::testing::Values(
        // No pace yet: the first observation is taken outright.
        ReportCase{"FromZeroTakenOutright", 0.0f, 160.0f, 1500.0, 120.0f, 1500.0},
        ReportCase{"Smoothed", 100.0f, 160.0f, 1500.0, 106.0f, 1500.0},
        ReportCase{"AtTheWindowsLowerEdge", 0.0f, 110.0f, 1200.0, 50.0f, 1200.0},
        ReportCase{"AtTheWindowsUpperEdge", 0.0f, 500.0f, 5000.0, 100.0f, 5000.0},
        // Too soon: the position moves, the stamp stays.
        ReportCase{"TooSoon", 50.0f, 130.0f, 1100.0, 50.0f, 1000.0},
        // Too late: both move, the pace stays.
        ReportCase{"TooLate", 50.0f, 200.0f, 6000.0, 50.0f, 6000.0},
        ReportCase{"Backwards", 50.0f, 40.0f, 1100.0, 50.0f, 1100.0},
        ReportCase{"Unchanged", 50.0f, 100.0f, 3000.0, 50.0f, 1000.0}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A report too soon after the stamp keeps it, so the next pace is measured
// from the older stamp and the newer position.
TEST(Pacer, PaceAfterAReportTooSoon) {
  Pacer pacer(kLine, 0.0f, 0.0f);
  pacer.reader_at(100.0f, 0.0);
  pacer.reader_at(130.0f, 100.0);
  pacer.reader_at(190.0f, 500.0);
  EXPECT_FLOAT_EQ(pacer.reader_speed(), (190.0f - 130.0f) / 0.5f);
}

TEST(Pacer, FollowsAndSettlesNearTheLastReport) {
  Pacer pacer(kLine, 0.0f, 0.0f);
  pacer.reader_at(0.0f, 0.0);
  run(pacer, 0.0, 400.0);
  pacer.reader_at(40.0f, 500.0);  // 80 px/s
  ASSERT_FLOAT_EQ(pacer.reader_speed(), 80.0f);
  float highest = 0.0f;
  for (double now = 416.0; now <= 4000.0; now += 16.0) {
    const float position = pacer.tick(now);
    highest = std::fmax(highest, position);
    // Never past the target's lead (at most 0.45 line) plus a tenth of a line.
    EXPECT_LE(position, 40.0f + 0.45f * kLine + 0.1f * kLine) << now;
  }
  // The view ran ahead while the lead lasted; once it has faded the view
  // stays where it is rather than scroll back for less than 2.05 lines.
  EXPECT_GT(highest, 40.0f + 0.1f * kLine);
  EXPECT_EQ(pacer.position(), highest);
  EXPECT_EQ(run(pacer, 4016.0, 6000.0), highest);
}

TEST(Pacer, WithoutPaceSettlesWithinATenthOfALinePastTheReport) {
  Pacer pacer(kLine, 0.0f, 0.0f);
  pacer.reader_at(40.0f, 0.0);
  const float settled = run(pacer, 0.0, 5000.0);
  EXPECT_GE(settled, 40.0f - 0.01f);
  EXPECT_LE(settled, 40.0f + 0.1f * kLine);
}

TEST(Pacer, LeadFadesBetweenPointEightAndOnePointThreeSeconds) {
  // A pacer far behind its target keeps moving; the target itself (position
  // plus lead) is what fades. Measure it through where the view stops.
  auto stop_after = [](double report_age_ms) {
    Pacer pacer(kLine, 0.0f, 10.0f);
    pacer.reader_at(100.0f, 0.0);
    return run(pacer, report_age_ms, report_age_ms + 3000.0);
  };
  // Ticking only from 1.3 s on, the lead has gone: settle at most 0.1 line past.
  EXPECT_LE(stop_after(1300.0), 100.0f + 0.1f * kLine);
}

TEST(Pacer, NeverPassesTheLimitMovingForward) {
  Pacer pacer(kLine, 0.0f, 200.0f);  // a fast pace: lead capped at 0.45 line
  pacer.reader_at(500.0f, 0.0);
  for (double now = 0.0; now < 3000.0; now += 16.0) {
    const float before = pacer.position();
    const float after = pacer.tick(now);
    const double since = now / 1000.0;
    const float lead_cap = since < 1.3 ? 0.45f * kLine : 0.0f;
    EXPECT_LE(after, std::fmax(before, 500.0f + lead_cap + 0.1f * kLine)) << now;
  }
  // A fast view whose target turns out to be just ahead stops at the limit,
  // a tenth of a line past the target, with no velocity.
  Pacer fast(kLine, 0.0f, 0.0f);
  fast.reader_at(1000.0f, 0.0);
  run(fast, 0.0, 500.0);
  ASSERT_GT(fast.velocity(), 200.0f);
  const float view = fast.position();
  fast.reader_at(view + 1.0f, 510.0);
  EXPECT_EQ(fast.tick(526.0), 0.1f * kLine + (view + 1.0f));
  EXPECT_EQ(fast.velocity(), 0.0f);
}

TEST(Pacer, OneLineBehindStopsWithoutScrollingBack) {
  Pacer pacer(kLine, 0.0f, 0.0f);
  pacer.reader_at(200.0f, 0.0);
  run(pacer, 0.0, 600.0);
  ASSERT_GT(pacer.velocity(), 0.0f);
  const float view = pacer.position();
  // The reader is now one line behind the view.
  pacer.reader_at(view - kLine, 616.0);
  pacer.tick(632.0);
  EXPECT_EQ(pacer.velocity(), 0.0f);  // a forward step past the limit is cut
  EXPECT_EQ(pacer.position(), view);
  EXPECT_FALSE(pacer.reversing());
  EXPECT_EQ(run(pacer, 648.0, 5000.0), view);
  EXPECT_FALSE(pacer.reversing());
}

TEST(Pacer, ThreeLinesBehindScrollsBack) {
  Pacer pacer(kLine, 300.0f, 0.0f);
  pacer.reader_at(300.0f - 3.0f * kLine, 0.0);
  pacer.tick(0.0);
  pacer.tick(16.0);
  EXPECT_TRUE(pacer.reversing());
  EXPECT_LT(pacer.velocity(), 0.0f);
  float last = pacer.position();
  bool stopped_reversing = false;
  for (double now = 32.0; now <= 6000.0; now += 16.0) {
    const float position = pacer.tick(now);
    if (!pacer.reversing()) {
      stopped_reversing = true;
      break;
    }
    EXPECT_LE(position, last);
    last = position;
  }
  EXPECT_TRUE(stopped_reversing);
  // Reversing ends once the target is no longer behind the view.
  EXPECT_LE(pacer.position(), 300.0f - 3.0f * kLine + 1.0f);
  EXPECT_GE(run(pacer, 6016.0, 9000.0), 300.0f - 3.0f * kLine - 1.0f);
}

// Reversing starts only once the target is more than 2.05 lines behind, and
// then lasts until the target is no longer behind the view.
TEST(Pacer, ReversingStartsPastTwoPointOhFiveLinesAndEndsAtZero) {
  Pacer two_lines(kLine, 300.0f, 0.0f);
  two_lines.reader_at(300.0f - 2.0f * kLine, 0.0);
  two_lines.tick(0.0);
  EXPECT_FALSE(two_lines.reversing());

  Pacer pacer(kLine, 300.0f, 0.0f);
  pacer.reader_at(300.0f - 2.1f * kLine, 0.0);
  pacer.tick(0.0);
  EXPECT_TRUE(pacer.reversing());
  pacer.reader_at(pacer.position() - 0.5f, 10.0);  // still behind, by far less
  pacer.tick(10.0);
  EXPECT_TRUE(pacer.reversing());
  EXPECT_LT(pacer.velocity(), 0.0f);
  pacer.reader_at(pacer.position() + 1.0f, 20.0);
  pacer.tick(20.0);
  EXPECT_FALSE(pacer.reversing());
}

struct StepCase {
  const char* name;
  float reading_speed;  // px/s
  float at;             // px, reported at 0 ms
  double since_ms;      // age of the report at the first tick
  float position;       // px after one 100 ms step from 0
  float velocity;       // px/s after it
};

class FirstStep : public ::testing::TestWithParam<StepCase> {};

// One 100 ms step from rest at 0 px, line 20 px; the values are worked out by
// hand from the lead, fade, gap gain, speed cap and smoothing.
TEST_P(FirstStep, MovesAsWorkedOut) {
  const StepCase& c = GetParam();
  Pacer pacer(kLine, 0.0f, c.reading_speed);
  pacer.reader_at(c.at, 0.0);
  pacer.tick(c.since_ms - 100.0);
  EXPECT_NEAR(pacer.tick(c.since_ms), c.position, 1e-4);
  EXPECT_NEAR(pacer.velocity(), c.velocity, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstStep,
    ::testing::Values(
        // fade 0.4, lead 10 x 1.1 x 0.4 = 4.4, wanted 4 + 1.2 x 104.4.
        StepCase{"FadingLead", 10.0f, 100.0f, 1100.0, 3.113492f, 31.134925f},
        // lead 6, gap 30: wanted 46 is capped at 2 lines per second.
        StepCase{"CappedAtTwoLinesPerSecond", 10.0f, 24.0f, 100.0, 0.994091f, 9.940908f},
        // lead capped at 9, gap 40: wanted 68 is capped at 3 x the pace.
        StepCase{"CappedAtThreePaces", 20.0f, 31.0f, 100.0, 1.491136f, 14.911362f},
        // gap 10, limit 12 px ahead: wanted 112 is held to 12 / 0.35.
        StepCase{"SlowedBeforeTheLimit", 100.0f, 1.0f, 100.0, 0.852078f, 8.520779f}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Pacer, ResetKeepsLineHeightAndPace) {
  Pacer pacer(kLine, 0.0f, 0.0f);
  pacer.reader_at(0.0f, 0.0);
  pacer.reader_at(60.0f, 500.0);
  run(pacer, 0.0, 800.0);
  pacer.reset(1000.0f);
  EXPECT_EQ(pacer.position(), 1000.0f);
  EXPECT_EQ(pacer.velocity(), 0.0f);
  EXPECT_FALSE(pacer.reversing());
  EXPECT_FLOAT_EQ(pacer.reader_speed(), 120.0f);
  EXPECT_EQ(pacer.line_height(), kLine);
  EXPECT_EQ(pacer.tick(900.0), 1000.0f);
}

}  // namespace
}  // namespace vellora
