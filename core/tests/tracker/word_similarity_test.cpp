/*
 * Checks how alike two words are scored. edit_similarity is one minus the edits over the longer
 * length in characters, sound_key reduces a word to a short code, and word_similarity is expected
 * to reach 0.9 when close words share a long enough key. Worked pairs fix the numbers, and a
 * seeded random run holds the ASCII, wide and prepared-pattern routes to the same results.
 */
#include "tracker/word_similarity.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

// Scores are rounded to four places, hence the 1e-4 tolerance below. Where word exceeds edit, the
// shared key has lifted the score.
struct PairCase {
  const char* a;
  const char* b;
  float edit;
  const char* key_a;
  const char* key_b;
  float word;
};

class WordSimilarityTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(WordSimilarityTable, MatchesTheWorkedPairs) {
  const PairCase& c = GetParam();
  EXPECT_NEAR(edit_similarity(c.a, c.b), c.edit, 1e-4);
  EXPECT_EQ(sound_key(c.a), c.key_a);
  EXPECT_EQ(sound_key(c.b), c.key_b);
  EXPECT_NEAR(word_similarity(c.a, c.b), c.word, 1e-4);
  EXPECT_EQ(word_similarity(c.a, c.b), word_similarity(c.b, c.a));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, WordSimilarityTable,
    ::testing::Values(PairCase{"color", "colour", 0.8333f, "klr", "klr", 0.9f},
                      PairCase{"biscuit", "biskit", 0.7143f, "pskt", "pskt", 0.9f},
                      PairCase{"night", "knight", 0.8333f, "nkt", "knkt", 0.8333f},
                      PairCase{"wednesday", "wensday", 0.7778f, "wtnst", "wnst", 0.7778f},
                      PairCase{"speech", "speeches", 0.75f, "spk", "spks", 0.75f},
                      PairCase{"there", "their", 0.6f, "tr", "tr", 0.6f},
                      // One key too short is enough to keep the keys out.
                      PairCase{"three", "thrown", 0.5f, "tr", "trn", 0.5f}));

TEST(WordSimilarity, ExactValuesIn32Bit) {
  EXPECT_EQ(word_similarity("color", "colour"), 0.9f * 1.0f);
  EXPECT_EQ(word_similarity("night", "knight"), 1.0f - 1.0f / 6.0f);
  EXPECT_EQ(word_similarity("same", "same"), 1.0f);
  EXPECT_EQ(word_similarity("", ""), 1.0f);
}

// Two empty texts count as equal, where 1 - 0/0 would give NaN. One character against none is one
// edit in one, so 0.
TEST(EditSimilarity, EmptyTexts) {
  EXPECT_EQ(edit_similarity("", ""), 1.0f);
  EXPECT_EQ(edit_similarity("a", ""), 0.0f);
  EXPECT_EQ(edit_similarity("", "a"), 0.0f);
}

// Counted in UTF-8 bytes, the first pair would be two edits in five, 0.6, instead of one in four;
// the emoji differ in one byte of four and would score 0.75 instead of 0.
TEST(EditSimilarity, CountsCharactersNotBytes) {
  EXPECT_EQ(edit_similarity("caf\u00e9", "cafe"), 0.75f);
  EXPECT_EQ(edit_similarity("\u00e9t\u00e9", "\u00e9t\u00e9s"), 0.75f);
  EXPECT_EQ(edit_similarity("\U0001F600", "\U0001F601"), 0.0f);
}

TEST(EditSimilarity, LongWordsBeyondTheStackRows) {
  const std::string a(100, 'a');
  std::string b = a;
  b[50] = 'b';
  EXPECT_EQ(edit_similarity(a, b), 1.0f - 1.0f / 100.0f);
  EXPECT_EQ(edit_similarity(a, a + "aaa"), 1.0f - 3.0f / 103.0f);
}

// In 32-bit arithmetic 1 - 3/5 lands just below 0.4, so two five-character
// words three edits apart never take the sound-key route.
TEST(WordSimilarity, ThreeEditsInFiveStayBelowTheSoundKeyRoute) {
  // The result is about 0.39999998, while 0.4f is about 0.40000001.
  const float s = edit_similarity("abcde", "axyze");
  EXPECT_LT(s, 0.4f);
  EXPECT_EQ(s, 1.0f - 3.0f / 5.0f);
  // "pat" and "bad" share the key "pt"; "tabid"/"tepit" share "tpt" and are
  // three edits apart: still only their edit similarity.
  EXPECT_EQ(sound_key("tabid"), sound_key("tepit"));
  // These differ at the second, third and fifth letters. "tapit" below differs only at the last
  // two of those, so its 0.6 lets the key count.
  EXPECT_EQ(word_similarity("tabid", "tepit"), edit_similarity("tabid", "tepit"));
  // Two edits in five do take it.
  EXPECT_EQ(word_similarity("tabid", "tapit"), 0.9f);
}

struct KeyCase {
  const char* word;
  const char* key;
};

class SoundKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SoundKey, Codes) {
  EXPECT_EQ(sound_key(GetParam().word), GetParam().key);
}

// Vowels vanish after the first character, and a repeated code collapses even across them: "papa"
// gives "p". Related letters share a code, as g, c and q do in "gcq". Digits and characters beyond
// ASCII are kept.
INSTANTIATE_TEST_SUITE_P(Keys, SoundKey,
                         ::testing::Values(KeyCase{"papa", "p"}, KeyCase{"apple", "apl"},
                                           KeyCase{"hello", "hl"}, KeyCase{"'twas", "'ts"},
                                           KeyCase{"whew", "w"}, KeyCase{"bbq", "pk"},
                                           KeyCase{"gcq", "k"}, KeyCase{"dvz", "tfs"},
                                           KeyCase{"a1b22", "a1p2"},
                                           KeyCase{"caf\u00e9", "kf\u00e9"},
                                           KeyCase{"\u00e9\u00e9t\u00e9", "\u00e9t\u00e9"},
                                           KeyCase{"don't", "tnt"}, KeyCase{"", ""}));

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

// ASCII texts take a bit-parallel path; the same texts spelled with
// characters beyond ASCII take the rows. Both must give the same numbers.
TEST(EditSimilarity, AsciiAndWideTextsAgree) {
  // A fixed seed replays the same texts on each run. The shift drops the low bits, which repeat
  // soonest in such a generator.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto widen = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      // Each ASCII character maps to its own two-byte character, so the edit count stays the same:
      // 'a' becomes 0x161, bytes C5 A1.
      const char32_t wide = 0x100 + static_cast<unsigned char>(c);
      out += static_cast<char>(0xC0 | (wide >> 6));
      out += static_cast<char>(0x80 | (wide & 0x3F));
    }
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    // Lengths start at 0, so empty texts occur; the last 1000 rounds can pass 64 characters.
    const std::size_t max_length = round < 2000 ? 12 : 90;
    std::string a(next() % (max_length + 1), ' ');
    std::string b(next() % (max_length + 1), ' ');
    const std::uint32_t alphabet = 2 + next() % 6;
    for (char& c : a) c = static_cast<char>('a' + next() % alphabet);
    for (char& c : b) c = static_cast<char>('a' + next() % alphabet);
    const float expected = edit_similarity(widen(a), widen(b));
    ASSERT_EQ(edit_similarity(a, b), expected) << a << " / " << b;
    // A prepared pattern gives the same numbers, whichever side is wide.
    ASSERT_EQ(EditPattern(a).similarity_to(b), expected) << a << " / " << b;
    ASSERT_EQ(EditPattern(b).similarity_to(a), expected) << a << " / " << b;
    // With one side widened no characters match, so the direct call supplies the reference instead
    // of expected.
    ASSERT_EQ(EditPattern(widen(a)).similarity_to(b), edit_similarity(widen(a), b));
    ASSERT_EQ(EditPattern(a).similarity_to(widen(b)), edit_similarity(a, widen(b)));
  }
}

}  // namespace
}  // namespace vellora
