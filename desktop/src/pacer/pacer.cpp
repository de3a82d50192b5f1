#include "pacer/pacer.h"

#include <cmath>

namespace vellora {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kMaxFrameStep = 0.1;   // s
constexpr float kMinPaceWindow = 0.2f;  // s between reports that give a pace
constexpr float kMaxPaceWindow = 4.0f;
constexpr float kPaceSmoothing = 0.3f;
constexpr float kFadeStart = 0.8f;  // s after the report
constexpr float kFadeRate = 2.0f;   // so the lead is gone 0.5 s later
constexpr float kLeadBase = 0.5f;   // s of pace the view runs ahead
constexpr float kLeadGrowth = 0.6f;
constexpr float kMaxLeadLines = 0.45f;
constexpr float kReverseBelowLines = -2.05f;
constexpr float kGapGain = 1.2f;
constexpr float kForwardAllowanceLines = 0.1f;
constexpr float kMaxSpeedPaces = 3.0f;
constexpr float kMaxSpeedLines = 2.0f;  // lines per second
constexpr float kTimeConstant = 0.35f;  // s

// Elapsed page time in seconds, taken in 64-bit.
double seconds_between(double earlier_ms, double later_ms) {
  return (later_ms - earlier_ms) / kMsPerSecond;
}

// Raised to `low` if below it, lowered to `high` if above it.
template <typename T>
T limit_to(T value, T low, T high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

Pacer::Pacer(float line_height, float position, float reading_speed)
    : line_height_(std::fmax(line_height, 1.0f)),
      position_(position),
      reader_speed_(std::fmax(reading_speed, 0.0f)) {}

void Pacer::reader_at(float at, double now_ms) {
  if (!reader_sample_) {
    reader_sample_ = ReaderSample{now_ms, at};
    return;
  }
  ReaderSample& sample = *reader_sample_;
  if (at > sample.at) {
    const auto dt = static_cast<float>(seconds_between(sample.time_ms, now_ms));
    if (dt >= kMinPaceWindow && dt <= kMaxPaceWindow) {
      const float observed = (at - sample.at) / dt;
      reader_speed_ = reader_speed_ == 0.0f
                          ? observed
                          : reader_speed_ + (observed - reader_speed_) * kPaceSmoothing;
    }
    // A report soon after the last stamp keeps the stamp, so the next pace is
    // measured over the longer time.
    if (dt >= kMinPaceWindow) sample.time_ms = now_ms;
  } else if (at < sample.at) {
    sample.time_ms = now_ms;
  }
  sample.at = at;
}

float Pacer::tick(double now_ms) {
  float dt = 0.0f;
  if (last_tick_ms_) {
    dt = static_cast<float>(limit_to(seconds_between(*last_tick_ms_, now_ms), 0.0, kMaxFrameStep));
  }
  last_tick_ms_ = now_ms;
  if (!reader_sample_) return position_;

  const auto since = static_cast<float>(seconds_between(reader_sample_->time_ms, now_ms));
  const float fade = 1.0f - limit_to(kFadeRate * (since - kFadeStart), 0.0f, 1.0f);
  const float lead =
      std::fmin(reader_speed_ * (limit_to(since, 0.0f, kLeadGrowth) + kLeadBase) * fade,
                kMaxLeadLines * line_height_);
  const float target = reader_sample_->at + lead;
  const float gap = target - position_;
  reversing_ = reversing_ ? gap < 0.0f : gap < kReverseBelowLines * line_height_;

  float wanted = reader_speed_ * fade + kGapGain * gap;
  const float limit = kForwardAllowanceLines * line_height_ + target;
  if (!reversing_) {
    const float upper = std::fmax(
        std::fmax(kMaxSpeedPaces * reader_speed_, kMaxSpeedLines * line_height_), kGapGain * gap);
    wanted = limit_to(wanted, 0.0f, upper);
    // Slow down on the approach so the view never has to stop past the limit.
    wanted = std::fmin(wanted, std::fmax(limit - position_, 0.0f) / kTimeConstant);
  }

  const float smoothing = dt > 0.0f ? 1.0f - std::exp(dt / -kTimeConstant) : 0.0f;
  velocity_ = velocity_ + (wanted - velocity_) * smoothing;
  float next = position_ + dt * velocity_;
  if (velocity_ > 0.0f && next > limit) {
    velocity_ = 0.0f;
    next = std::fmax(position_, limit);
  }
  position_ = next;
  return next;
}

void Pacer::reset(float position) {
  position_ = position;
  velocity_ = 0.0f;
  reader_sample_.reset();
  last_tick_ms_.reset();
  reversing_ = false;
}

}  // namespace vellora
