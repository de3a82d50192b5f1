// How alike two normalised words are, between 0 and 1: forgiving a letter or
// two, and words that sound alike. All arithmetic is 32-bit float, and every
// threshold is compared against the 32-bit value.
//
//   word_similarity("color", "colour")  // 0.9 (same sound key "klr")
//   word_similarity("there", "their")   // 0.6 (keys too short to count)
//
// Pure functions: any thread may call them at any time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellora {

// 1 - d / n over characters, with d the Levenshtein distance and n the longer
// length; 1.0 for two empty texts.
float edit_similarity(std::string_view a, std::string_view b);

// One text prepared for edit_similarity against many others. Keeps a view of
// the text, which must outlive it.
class EditPattern {
 public:
  explicit EditPattern(std::string_view text);

  // edit_similarity(text, other), the same number.
  float similarity_to(std::string_view other) const;

 private:
  std::string_view text_;
  bool bit_parallel_ = false;                   // ASCII, 1 to 64 characters
  std::array<std::uint64_t, 128> positions_{};  // bit i set where text_[i] is the character
};

// A rough sound code: vowels, h, w and apostrophes count only as the first
// character, voiced consonants fold onto voiceless ones (b→p, d→t, v→f, z→s,
// c/g/q→k) and runs of one code collapse.
std::string sound_key(std::string_view word);

// 1.0 for equal bytes; else the edit similarity, raised to 0.9 × the sound
// keys' edit similarity when that is higher, the words are at least 0.4 alike
// and both keys are at least 3 bytes long.
float word_similarity(std::string_view a, std::string_view b);

// The same, for callers that compare one word with many and keep what they
// can: edit() gives edit_similarity(a, b), key_a() and key_b() the sound keys
// of a and b; each is called only when needed.
template <typename Edit, typename KeyA, typename KeyB>
float word_similarity_from(std::string_view a, std::string_view b, Edit&& edit, KeyA&& key_a,
                           KeyB&& key_b) {
  if (a == b) return 1.0f;
  const float similarity = edit();
  if (similarity >= 0.4f) {
    const std::string_view sound_a = key_a();
    const std::string_view sound_b = key_b();
    if (sound_a.size() >= 3 && sound_b.size() >= 3) {
      const float sound = 0.9f * edit_similarity(sound_a, sound_b);
      return similarity < sound ? sound : similarity;
    }
  }
  return similarity;
}

}  // namespace vellora
