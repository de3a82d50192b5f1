/*
 * Buffers incoming audio, has it recognised at intervals and turns a changed transcript into a new
 * reading position. push_samples trims the audio and runs the recogniser; realign then predicts a
 * place, aligns the last heard words around it and moves only on a sufficient score. The time of
 * the last move links the steps: it drives the prediction and the pace estimate, and seek clears
 * it so that neither spans a jump. SharedTracker wraps these calls in one mutex.
 */
#include "tracker/tracker.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "tracker/alignment.h"
#include "tracker/utf8_text.h"

namespace vellora {
namespace {

constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr float kPaceSmoothing = 0.2f;
constexpr float kMinSpeed = 1.0f;  // words per second
constexpr float kMaxSpeed = 5.0f;

// Sums in 64 bits and clamps once, which gives the same saturated value as the running clamp in
// split_script_words.
std::uint32_t utf16_length_of(std::string_view text) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < text.size();) units += utf16_length(utf8::decode_next(text, i));
  return units > kMaxU32 ? kMaxU32 : static_cast<std::uint32_t>(units);
}

}  // namespace

SharedTracker Tracker::create_with(std::unique_ptr<Recogniser> recogniser, std::string script) {
  return SharedTracker(std::make_unique<Tracker>(std::move(recogniser), script));
}

Tracker::Tracker(std::unique_ptr<Recogniser> recogniser, std::string_view script)
    : recogniser_(std::move(recogniser)),
      script_(split_script_words(script)),
      script_length_(utf16_length_of(script)) {
  assert(recogniser_);
  // Room for a full window plus 4000 samples, so pushes up to that size append before trimming
  // without reallocating.
  samples_.reserve(kReservedSamples);
}

std::optional<WordPosition> Tracker::push_samples(std::span<const float> samples) {
  // Only the newest 64000 samples are ever recognised, so a longer push keeps
  // just its tail.
  const std::span<const float> kept =
      samples.size() > kRecognisedSamples ? samples.last(kRecognisedSamples) : samples;
  samples_.insert(samples_.end(), kept.begin(), kept.end());
  // Drops the oldest samples: 63900 held plus 320 pushed leaves 220 to erase from the front.
  if (samples_.size() > kRecognisedSamples) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(
                                                            samples_.size() - kRecognisedSamples));
  }
  // Counts the whole push, including samples cut from it above, so the clock keeps to audio time:
  // a push of 100000 adds 6.25 s.
  total_samples_ += samples.size();
  samples_since_run_ += samples.size();
  if (samples_since_run_ < kRecognitionStep) return std::nullopt;

  // Reset before the run, so a failed recognition waits for another full step instead of being
  // retried on the next push. Any excess over 4000 is not carried over.
  samples_since_run_ = 0;
  Result<std::string> transcript = recogniser_->transcribe(samples_);
  if (!transcript) {
    // The next transcript is compared with this error text, so repeating the words heard before
    // the failure still counts as a change and realigns.
    last_text_ = fmt_app_error(transcript.error());
    return std::nullopt;
  }
  const bool changed = *transcript != last_text_;
  last_text_ = std::move(*transcript);
  if (!changed) return std::nullopt;
  return realign(last_text_);
}

std::optional<WordPosition> Tracker::realign(const std::string& transcript) {
  const std::vector<std::string> heard = last_heard_words(transcript, kHeardWords);
  if (heard.empty() || script_.size() == 0) return std::nullopt;

  const std::size_t count = script_.size();
  const float now = static_cast<float>(total_samples_) / static_cast<float>(kSampleRate);
  const std::size_t predicted = predicted_word(current_, count, last_move_time_, speed_, now);
  const AlignmentWindow window = alignment_window(current_, predicted, count);
  const std::optional<AlignmentMatch> match =
      best_match(heard, script_, window, current_, predicted, alignment_buffers_);
  if (!match) return std::nullopt;

  // The matched word has already been spoken, so the next one to read follows it. The target may
  // lie behind current_ when the reader goes back.
  const std::size_t target = match->word + 1;
  if (target == current_ || match->score < acceptance_threshold(match->word, current_, predicted))
    return std::nullopt;

  // Pace is learned only from forward moves with a previous move to measure from; the time check
  // also keeps the division from meeting zero. The first move after a seek therefore only locks.
  if (last_move_time_ && target > current_ && now > *last_move_time_) {
    const float observed = static_cast<float>(target - current_) / (now - *last_move_time_);
    // Takes a fifth of the difference: 6 words in 1.5 s is 4 per second, which moves a pace of 2.5
    // to 2.8.
    speed_ = std::clamp(speed_ + (observed - speed_) * kPaceSmoothing, kMinSpeed, kMaxSpeed);
  }
  current_ = target;
  last_move_time_ = now;
  return position_of(current_);
}

// With words starting at 0, 4 and 9, offset 4 selects the second and offset 5 the third; an offset
// past the last start selects the end of the script. The binary search relies on starts being in
// ascending order.
WordPosition Tracker::seek(std::uint32_t offset) {
  const std::vector<ScriptWord>& words = script_.words();
  const auto first_at_or_after =
      std::lower_bound(words.begin(), words.end(), offset,
                       [](const ScriptWord& word, std::uint32_t at) { return word.start < at; });
  current_ = static_cast<std::size_t>(first_at_or_after - words.begin());
  last_move_time_.reset();
  // Audio from before the jump would otherwise be recognised again and matched around the new
  // position.
  samples_.clear();
  samples_since_run_ = 0;
  last_text_.clear();
  return position_of(current_);
}

WordPosition Tracker::position() const {
  return position_of(current_);
}

// Returns a copy, which stays valid after SharedTracker releases its lock and a later push
// replaces the text.
std::string Tracker::heard_text() const {
  return last_text_;
}

WordPosition Tracker::position_of(std::size_t word) const {
  const std::uint32_t index = word > kMaxU32 ? kMaxU32 : static_cast<std::uint32_t>(word);
  const std::uint32_t offset = word < script_.size() ? script_.words()[word].start : script_length_;
  return {index, offset};
}

SharedTracker::SharedTracker(std::unique_ptr<Tracker> tracker)
    : locked_(std::make_shared<Locked>()) {
  locked_->tracker = std::move(tracker);
}

// The handle's constness does not reach the shared tracker, so a const handle can still move the
// position.
std::optional<WordPosition> SharedTracker::push_samples(std::span<const float> samples) const {
  std::lock_guard lock(locked_->mutex);
  return locked_->tracker->push_samples(samples);
}

WordPosition SharedTracker::seek(std::uint32_t offset) const {
  std::lock_guard lock(locked_->mutex);
  return locked_->tracker->seek(offset);
}

WordPosition SharedTracker::position() const {
  std::lock_guard lock(locked_->mutex);
  return locked_->tracker->position();
}

std::string SharedTracker::heard_text() const {
  std::lock_guard lock(locked_->mutex);
  return locked_->tracker->heard_text();
}

}  // namespace vellora
