#include "tracker/script_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora {
namespace {

struct SplitCase {
  const char* name;
  std::string script;
  std::vector<ScriptWord> words;
};

class SplitScriptWords : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitScriptWords, GivesWordsWithUtf16Starts) {
  EXPECT_EQ(split_script_words(GetParam().script), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitScriptWords,
    ::testing::Values(
        // En dash between the years; the figure dash in "a‒b" does not separate.
        SplitCase{"DashesAndSlashes",
                  "well-known and/or 1990\u20131995 a\u2012b",
                  {{"well", 0},
                   {"known", 5},
                   {"and", 11},
                   {"or", 15},
                   {"1990", 18},
                   {"1995", 23},
                   {"ab", 28}}},
        // A word after an opening quotation mark starts at the mark; the lone
        // em dash gives no word.
        SplitCase{"QuotesAndLoneDash",
                  "\u201cHello,\u201d she said \u2014 twice.",
                  {{"hello", 0}, {"she", 9}, {"said", 13}, {"twice", 20}}},
        // The emoji is a fragment of its own, two UTF-16 units, and no word.
        SplitCase{
            "EmojiCountsTwoUnits", "caf\u00e9 \U0001F600 fin", {{"caf\u00e9", 0}, {"fin", 8}}},
        SplitCase{"OnlySeparatorsAndPunctuation", " -- / \u2014 ... !? \u00a0\u3000", {}},
        SplitCase{"Empty", "", {}},
        // Every White_Space character separates, the other dashes do not.
        SplitCase{"UnicodeWhiteSpace",
                  "a\u0085b\u00a0c\u1680d\u2009e\u2028f\u202fg\u205fh\u3000i\u2011j\u2010k",
                  {{"a", 0},
                   {"b", 2},
                   {"c", 4},
                   {"d", 6},
                   {"e", 8},
                   {"f", 10},
                   {"g", 12},
                   {"h", 14},
                   {"i", 16},
                   {"j", 18},
                   {"k", 20}}},
        SplitCase{"MinusAndBarStayInside", "x\u2212y p\u2015q", {{"xy", 0}, {"pq", 4}}},
        // An ill-formed byte reads as one replacement character (one unit).
        SplitCase{"IllFormedByte", "a\xff b", {{"a", 0}, {"b", 3}}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

struct NormaliseCase {
  std::string fragment;
  std::string word;
};

class NormaliseWord : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseWord, KeepsLettersDigitsAndInnerApostrophes) {
  EXPECT_EQ(normalise_word(GetParam().fragment), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseWord,
    ::testing::Values(NormaliseCase{"Don\u2019t", "don't"}, NormaliseCase{"'Twas", "twas"},
                      NormaliseCase{"rock'n'roll", "rock'n'roll"}, NormaliseCase{"''", ""},
                      NormaliseCase{"\u2019quoted\u2019", "quoted"}, NormaliseCase{"U.S.A.", "usa"},
                      NormaliseCase{"3.14", "314"}, NormaliseCase{"#1", "1"},
                      NormaliseCase{"\u00c9COLE", "\u00e9cole"},
                      // Full mapping: one character becomes two.
                      NormaliseCase{"\u0130stanbul", "i\u0307stanbul"},
                      // No context rules: a final capital sigma is still σ.
                      NormaliseCase{"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c3"},
                      // Nl and No count as digits; marks and symbols do not.
                      NormaliseCase{"\u2163\u00bd\u00b2", "\u2173\u00bd\u00b2"},
                      NormaliseCase{"\u00a9\u2122\U0001F600", ""},
                      // Vowel signs are Alphabetic, though marks; a combining
                      // accent is not.
                      NormaliseCase{"\u0939\u093f\u0902\u0926\u0940",
                                    "\u0939\u093f\u0902\u0926\u0940"},
                      NormaliseCase{"cafe\u0301", "cafe"}, NormaliseCase{"Mister", "mr"},
                      NormaliseCase{"Mr.", "mr"}, NormaliseCase{"MISSUS", "mrs"},
                      NormaliseCase{"Missis", "mrs"}, NormaliseCase{"Mrs.", "mrs"},
                      NormaliseCase{"Doctor", "dr"}, NormaliseCase{"Dr", "dr"},
                      NormaliseCase{"misters", "misters"}, NormaliseCase{"doctor's", "doctor's"},
                      NormaliseCase{"\"Doctor!\"", "dr"}));

TEST(NormaliseWord, ResultIsNormalisedAgain) {
  // (Not for İ: the combining dot its mapping brings is no letter.)
  for (const char* fragment : {"Don\u2019t", "U.S.A.", "Mister", "\u00c9COLE", "\u039f\u03a3"}) {
    const std::string once = normalise_word(fragment);
    EXPECT_EQ(normalise_word(once), once) << fragment;
  }
}

TEST(HeardWords, LastEightInSpokenOrder) {
  EXPECT_EQ(
      last_heard_words("well-known and/or the quick brown fox jumps over", 8),
      (std::vector<std::string>{"and", "or", "the", "quick", "brown", "fox", "jumps", "over"}));
}

TEST(HeardWords, YieldsFromTheEndAndSkipsEmptyFragments) {
  HeardWordCursor cursor("alpha \u2014 beta -- ... gamma/delta  ", 3);
  EXPECT_EQ(next_heard_word(cursor), "delta");
  EXPECT_EQ(next_heard_word(cursor), "gamma");
  EXPECT_EQ(next_heard_word(cursor), "beta");
  EXPECT_EQ(next_heard_word(cursor), std::nullopt);  // limit reached
}

TEST(HeardWords, EndsWhenTheTranscriptIsUsedUp) {
  HeardWordCursor cursor(" !! one ", 8);
  EXPECT_EQ(next_heard_word(cursor), "one");
  EXPECT_EQ(next_heard_word(cursor), std::nullopt);
  EXPECT_TRUE(last_heard_words("", 8).empty());
  EXPECT_TRUE(last_heard_words("... \u2014 !", 8).empty());
}

// Walking from the end gives the words that splitting the whole text gives.
TEST(HeardWords, AgreeWithSplittingTheWholeText) {
  const std::string transcript =
      "\u201cOK\u201d \u2014 she's here/there; caf\u00e9 \U0001F600 3\u20134 x\u2012y Doctor "
      "\u0130z \xffz";
  std::vector<std::string> expected;
  for (const auto& word : split_script_words(transcript)) expected.push_back(word.text);
  EXPECT_EQ(last_heard_words(transcript, 100), expected);
  expected.erase(expected.begin(), expected.end() - 4);
  EXPECT_EQ(last_heard_words(transcript, 4), expected);
}

}  // namespace
}  // namespace vellora
