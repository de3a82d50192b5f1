// Matching the last heard words against the script near the reading position:
// where the reader should be by now, the stretch of script to search, a local
// alignment of heard words against it, the best match and the score a match
// needs before the tracker moves. Arithmetic is 32-bit float throughout.
//
// Pure functions: any thread may call them at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracker/script_words.h"

namespace vellora {

// Script words [lo, hi) searched by one alignment.
struct AlignmentWindow {
  std::size_t lo = 0;
  std::size_t hi = 0;
};

// The script word that one of the last heard words matched.
struct AlignmentMatch {
  std::size_t word = 0;  // index of the matched script word
  float score = 0.0f;    // alignment score less the step-back and distance costs
};

// What an alignment needs of each script word besides its text: its length
// in characters and its sound key. A script's words never change, so this is
// worked out once per script rather than for every alignment.
class AlignmentScript {
 public:
  explicit AlignmentScript(std::vector<ScriptWord> words);

  const std::vector<ScriptWord>& words() const { return words_; }
  std::size_t size() const { return words_.size(); }
  std::size_t length(std::size_t word) const { return lengths_[word]; }
  std::string_view sound_key(std::size_t word) const {
    const std::size_t begin = word == 0 ? 0 : key_ends_[word - 1];
    return std::string_view(keys_).substr(begin, key_ends_[word] - begin);
  }

 private:
  std::vector<ScriptWord> words_;
  std::vector<std::uint32_t> lengths_;  // characters of each word
  std::string keys_;                    // the words' sound keys, one after another
  std::vector<std::size_t> key_ends_;   // where each word's key ends in keys_
};

// Room one alignment works in, kept between alignments so that a tracker's
// realignments do not allocate.
struct AlignmentBuffers {
  std::vector<float> similarity;  // rows × columns
  std::vector<float> table;       // (rows + 1) × (columns + 1)
  std::vector<std::string> heard_keys;
  std::vector<bool> heard_key_made;
};

// Where the reader should be: `current` when unlocked (no last move); else
// ahead of it by speed × the audio time since the last move (capped at 4 s),
// rounded, and at most word_count. Times in seconds of audio, speed in words
// per second.
std::size_t predicted_word(std::size_t current, std::size_t word_count,
                           std::optional<float> last_move_time, float speed, float now);

// 12 words behind `current` to 80 words past `predicted`, within the script.
AlignmentWindow alignment_window(std::size_t current, std::size_t predicted,
                                 std::size_t word_count);

// Aligns the heard words (oldest first, at most a few) with the window and
// returns the best match of one of the last three heard words, or none.
// Older heard words may only match at or after `current`.
std::optional<AlignmentMatch> best_match(std::span<const std::string> heard,
                                         const AlignmentScript& script, AlignmentWindow window,
                                         std::size_t current, std::size_t predicted,
                                         AlignmentBuffers& buffers);

// The same for a one-off alignment over plain script words.
std::optional<AlignmentMatch> best_match(std::span<const std::string> heard,
                                         std::span<const ScriptWord> words, AlignmentWindow window,
                                         std::size_t current, std::size_t predicted);

// The score a match of script word `matched` needs to move the reading
// position from `current` to the word after it.
float acceptance_threshold(std::size_t matched, std::size_t current, std::size_t predicted);

}  // namespace vellora
