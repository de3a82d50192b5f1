// Matching the last heard words against the script near the reading position:
// where the reader should be by now, the stretch of script to search, a local
// alignment of heard words against it, the best match and the score a match
// needs before the tracker moves. Arithmetic is 32-bit float throughout.
//
// Pure functions: any thread may call them at any time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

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
                                         std::span<const ScriptWord> words, AlignmentWindow window,
                                         std::size_t current, std::size_t predicted);

// The score a match of script word `matched` needs to move the reading
// position from `current` to the word after it.
float acceptance_threshold(std::size_t matched, std::size_t current, std::size_t predicted);

}  // namespace vellora
