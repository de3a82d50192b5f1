// How alike two normalised words are, between 0 and 1: forgiving a letter or
// two, and words that sound alike. All arithmetic is 32-bit float, and every
// threshold is compared against the 32-bit value.
//
//   word_similarity("color", "colour")  // 0.9 (same sound key "klr")
//   word_similarity("there", "their")   // 0.6 (keys too short to count)
//
// Pure functions: any thread may call them at any time.
#pragma once

#include <string>
#include <string_view>

namespace vellora {

// 1 - d / n over characters, with d the Levenshtein distance and n the longer
// length; 1.0 for two empty texts.
float edit_similarity(std::string_view a, std::string_view b);

// A rough sound code: vowels, h, w and apostrophes count only as the first
// character, voiced consonants fold onto voiceless ones (b→p, d→t, v→f, z→s,
// c/g/q→k) and runs of one code collapse.
std::string sound_key(std::string_view word);

// 1.0 for equal bytes; else the edit similarity, raised to 0.9 × the sound
// keys' edit similarity when that is higher, the words are at least 0.4 alike
// and both keys are at least 3 bytes long.
float word_similarity(std::string_view a, std::string_view b);

// The same, for callers that compare one word with many and keep the sound
// keys: key_a() and key_b() give sound_key of a and b, and are called only
// when the keys count.
template <typename KeyA, typename KeyB>
float word_similarity_with_keys(std::string_view a, std::string_view b, KeyA&& key_a,
                                KeyB&& key_b) {
  if (a == b) return 1.0f;
  const float similarity = edit_similarity(a, b);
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
