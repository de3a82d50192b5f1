// One window's scroll pacer: turns the reading positions the tracker reports
// a few times a second into a smooth scroll position for every frame.
//
// It glides towards where the reader is, runs slightly ahead at the reader's
// measured pace between reports, lets that lead fade when reports stop, never
// passes its target by more than a tenth of a line while moving forward, and
// scrolls back only when the reader falls more than 2.05 lines behind.
//
//   Pacer pacer(line_height, scroll_top, reading_speed);
//   pacer.reader_at(position_of_word, now_ms);  // each accepted report
//   float y = pacer.tick(now_ms);              // each animation frame
//
// Positions are scroll offsets in CSS px, times the page's clock in ms,
// speeds px per second. Arithmetic is 32-bit float; elapsed times are taken in
// 64-bit first. A Pacer is not synchronised: see PacerMap for sharing.
#pragma once

#include <optional>

namespace vellora {

class Pacer {
 public:
  // Where the reader was last reported.
  struct ReaderSample {
    double time_ms;  // page time it was stamped with
    float at;        // px
  };

  // line_height below 1 becomes 1, reading_speed below 0 becomes 0.
  Pacer(float line_height, float position, float reading_speed);

  // Records that the reader's word sits at the reading line at scroll
  // position `at` (px) at page time `now_ms`.
  void reader_at(float at, double now_ms);

  // Advances to page time `now_ms` and returns the new scroll position (px).
  float tick(double now_ms);

  // Restarts from a scroll position the user set by hand (px).
  void reset(float position);

  float line_height() const { return line_height_; }
  float position() const { return position_; }
  float velocity() const { return velocity_; }
  float reader_speed() const { return reader_speed_; }
  bool reversing() const { return reversing_; }
  std::optional<ReaderSample> reader_sample() const { return reader_sample_; }

 private:
  std::optional<ReaderSample> reader_sample_;
  std::optional<double> last_tick_ms_;
  float line_height_;   // px, at least 1; never changes
  float position_;      // px, the position given last
  float velocity_ = 0;  // px/s
  float reader_speed_;  // px/s, the reader's estimated pace
  bool reversing_ = false;
};

}  // namespace vellora
