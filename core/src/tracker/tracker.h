// Follows one script through the speaker's voice.
//
// The tracker keeps the newest four seconds of 16 kHz audio; after every 4000
// new samples it has them recognised again, aligns the last heard words with
// the script near the reading position and, when the match is convincing,
// moves the reading position to the word after the matched one and refines
// its estimate of the speaking pace. Its clock is audio time: samples pushed
// since construction / 16000, in seconds.
//
//   Result<SharedTracker> tracker = Tracker::create(model_dir, script);
//   // listening thread, every 20 ms:
//   if (auto moved = tracker->push_samples(chunk)) publish(*moved);
//   // a command, after the user scrolled by hand:
//   tracker->seek(offset);
//
// Threads: a Tracker is only reached through a SharedTracker, whose every call
// holds the tracker's one mutex for its whole run (push_samples holds it while
// recognition runs). Any thread may call through any copy of the handle. The
// tracker, and the recogniser it owns, is destroyed with the last handle.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "asr/recogniser.h"
#include "base/app_error.h"
#include "tracker/alignment.h"
#include "tracker/script_words.h"

namespace vellora {

// A reading position as the pages see it.
struct WordPosition {
  std::uint32_t word = 0;    // index of the next word to read; saturates at 2^32 - 1
  std::uint32_t offset = 0;  // that word's start in UTF-16 code units, or the script's
                             // length past the last word

  bool operator==(const WordPosition&) const = default;
};

class SharedTracker;

class Tracker {
 public:
  static constexpr std::uint32_t kSampleRate = 16000;       // samples per second
  static constexpr std::size_t kRecognisedSamples = 64000;  // 4 s of audio
  static constexpr std::uint64_t kRecognitionStep = 4000;   // new samples per run
  static constexpr std::size_t kReservedSamples = 68000;
  static constexpr std::size_t kHeardWords = 8;

  // Loads the speech model from `model_dir`, then as create_with. A load
  // failure is returned unchanged and the script is not looked at. Defined in
  // tracker_load.cpp (target vellora::tracker_load, which links the model).
  static Result<SharedTracker> create(std::string model_dir, std::string script);

  // A tracker over any recogniser (not null), at the script's first word.
  static SharedTracker create_with(std::unique_ptr<Recogniser> recogniser, std::string script);

  Tracker(std::unique_ptr<Recogniser> recogniser, std::string_view script);

  // Appends 16 kHz mono samples; after every 4000 new ones recognises the
  // newest 64000 and realigns. The new position when it moved, else none.
  std::optional<WordPosition> push_samples(std::span<const float> samples);

  // Moves to the first word starting at or after a UTF-16 offset and unlocks;
  // forgets the audio and the last transcript, keeps the clock and the pace.
  WordPosition seek(std::uint32_t offset);

  WordPosition position() const;

  // The last transcript, or the display text of the last recognition error.
  std::string heard_text() const;

  // For tests and diagnostics.
  float speed() const { return speed_; }
  bool locked() const { return last_move_time_.has_value(); }
  std::size_t word_count() const { return script_.size(); }

 private:
  WordPosition position_of(std::size_t word) const;
  std::optional<WordPosition> realign(const std::string& transcript);

  std::unique_ptr<Recogniser> recogniser_;
  AlignmentScript script_;               // the script's words; never changes
  AlignmentBuffers alignment_buffers_;   // reused by every realignment
  std::uint32_t script_length_ = 0;      // UTF-16 code units, saturating
  std::size_t current_ = 0;              // next word to read, 0 to the word count
  std::optional<float> last_move_time_;  // seconds of audio; set while locked
  float speed_ = 2.5f;                   // words per second, kept within 1 to 5
  std::vector<float> samples_;           // newest audio, at most 64000 samples
  std::uint64_t samples_since_run_ = 0;  // since the last recognition or seek
  std::uint64_t total_samples_ = 0;      // since construction
  std::string last_text_;
};

// A reference-counted handle to one mutex guarding one Tracker. Copies share
// the tracker; every call locks it for its whole run.
class SharedTracker {
 public:
  explicit SharedTracker(std::unique_ptr<Tracker> tracker);

  std::optional<WordPosition> push_samples(std::span<const float> samples) const;
  WordPosition seek(std::uint32_t offset) const;
  WordPosition position() const;
  std::string heard_text() const;

  // Runs `body` with the tracker locked; for tests and diagnostics.
  template <typename Body>
  auto with_lock(Body&& body) const {
    std::lock_guard lock(locked_->mutex);
    return body(std::as_const(*locked_->tracker));
  }

  // How many handles share this tracker.
  long use_count() const { return locked_.use_count(); }

 private:
  struct Locked {
    std::mutex mutex;
    std::unique_ptr<Tracker> tracker;
  };
  std::shared_ptr<Locked> locked_;
};

}  // namespace vellora
