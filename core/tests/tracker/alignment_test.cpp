/*
 * Pins down, number by number, how heard words are placed in a script. The predicted word and the
 * current word set a search window, best_match scores candidates inside it, and
 * acceptance_threshold gives the score a match has to reach. best_match applies no threshold
 * itself, so the tests compare the two where acceptance matters. A match is the index of the last
 * matched word, while current and predicted name the next word to read, so an accepted match leads
 * to position match + 1.
 */
#include "tracker/alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vellora {
namespace {

// 16 words: "look" is word 4, "history" word 7.
const char* const kScript =
    "Good evening. Tonight we look at the history of the printing press, and why it mattered.";

// Splits heard text by the same rules as a script, so that "Good" and "good" compare equal, and
// drops the offsets.
std::vector<std::string> words_of(const char* text) {
  std::vector<std::string> words;
  for (auto& word : split_script_words(text)) words.push_back(word.text);
  return words;
}

// Arguments: current word, word count, time the lock began, words per second, time now. The
// elapsed time is held between 0 and 4 s before it is multiplied: 57 s at 5.0 counts as 4 s,
// giving 20 words and a move from 4 to 24.
TEST(PredictedWord, RunsAheadAtTheSpeedWhileLocked) {
  EXPECT_EQ(predicted_word(4, 16, std::nullopt, 2.5f, 4.0f), 4u);  // unlocked
  EXPECT_EQ(predicted_word(4, 16, 3.0f, 2.5f, 4.0f), 7u);          // 2.5 rounds to 3
  EXPECT_EQ(predicted_word(4, 16, 3.0f, 1.0f, 3.5f), 5u);          // halves away from zero
  EXPECT_EQ(predicted_word(4, 16, 3.0f, 3.0f, 3.5f), 6u);          // 1.5 rounds to 2
  EXPECT_EQ(predicted_word(4, 16, 3.0f, 1.0f, 3.25f), 4u);         // 0.25 rounds to 0
  EXPECT_EQ(predicted_word(4, 16, 3.0f, 2.5f, 2.0f), 4u);          // clock behind the move
  EXPECT_EQ(predicted_word(4, 100, 3.0f, 5.0f, 60.0f), 24u);       // 4 s at most
  EXPECT_EQ(predicted_word(4, 16, 3.0f, 5.0f, 60.0f), 16u);        // never past the end
}

// The lower edge counts from the current word, the exclusive upper edge from the predicted one,
// and both are clamped to the script.
TEST(AlignmentWindow, TwelveBehindToEightyPastThePrediction) {
  EXPECT_EQ(alignment_window(4, 7, 16).lo, 0u);
  EXPECT_EQ(alignment_window(4, 7, 16).hi, 16u);
  const AlignmentWindow widest = alignment_window(100, 120, 1000);
  EXPECT_EQ(widest.lo, 88u);
  EXPECT_EQ(widest.hi, 200u);
  EXPECT_EQ(widest.hi - widest.lo, 112u);
  // Position 16 of 16 is the one after the last word: valid input, with the window still reaching
  // back.
  const AlignmentWindow at_end = alignment_window(16, 16, 16);
  EXPECT_EQ(at_end.lo, 4u);
  EXPECT_EQ(at_end.hi, 16u);
}

// Six heard words equal script words 1 to 6 at 2 points each, and ending one word short of the
// prediction costs 0.03. The position after the match, 7, is not past the prediction, so the
// threshold stays at 3.5.
TEST(BestMatch, WorkedExampleWhileLocked) {
  const auto script = split_script_words(kScript);
  ASSERT_EQ(script.size(), 16u);
  const auto heard = words_of("evening tonight we look at the");
  const auto match = best_match(heard, script, alignment_window(4, 7, 16), 4, 7);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, 6u);  // the first "the"
  EXPECT_EQ(match->score, 12.0f - 0.0f - 0.03f * 1.0f);
  EXPECT_NEAR(match->score, 11.97f, 1e-5);
  EXPECT_EQ(acceptance_threshold(6, 4, 7), 3.5f);
}

// Without a lock the prediction is the current word. The match ends 11 words from it: 12 - 0.33 =
// 11.67. The position after the match, 16, is 12 past the prediction, and half of that goes into
// the logarithm.
TEST(BestMatch, WorkedExampleAfterASeek) {
  const auto script = split_script_words(kScript);
  const auto heard = words_of("printing press and why it mattered");
  const auto match = best_match(heard, script, alignment_window(4, 4, 16), 4, 4);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, 15u);
  EXPECT_NEAR(match->score, 11.67f, 1e-5);
  const float threshold = acceptance_threshold(15, 4, 4);
  EXPECT_EQ(threshold, 3.5f + std::log2(6.0f));
  EXPECT_NEAR(threshold, 6.085f, 1e-3);
}

// A lone exact word scores at most 2, below the 3.5 needed further on, so it can be accepted only
// on the current word.
TEST(BestMatch, OneExactWordOnTheCurrentWord) {
  const auto script = split_script_words(kScript);
  const std::vector<std::string> heard = {"look"};
  // Predicted 3 words ahead: 2 - 0.09 passes 1.9; 4 ahead: 2 - 0.12 does not.
  const auto near = best_match(heard, script, alignment_window(4, 7, 16), 4, 7);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->word, 4u);
  EXPECT_GE(near->score, acceptance_threshold(4, 4, 7));
  EXPECT_NEAR(near->score, 1.91f, 1e-5);
  const auto far = best_match(heard, script, alignment_window(4, 8, 16), 4, 8);
  // The match is still returned although it falls short; rejecting it is up to whoever compares
  // the threshold.
  ASSERT_TRUE(far);
  EXPECT_LT(far->score, acceptance_threshold(4, 4, 8));
  EXPECT_NEAR(far->score, 1.88f, 1e-5);
}

// Once the newest heard word is passed over, a match before the current word is refused: word 1
// fails with current 3 and succeeds with current 1.
TEST(BestMatch, OlderHeardWordsOnlyMatchFromTheCurrentWord) {
  // The newest heard word matches nothing; the one before it matches word 1.
  const auto script = split_script_words("alpha of bravo charlie delta echo");
  const std::vector<std::string> heard = {"of", "zzzz"};
  EXPECT_FALSE(best_match(heard, script, alignment_window(3, 3, 6), 3, 3));
  const auto match = best_match(heard, script, alignment_window(1, 1, 6), 1, 1);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, 1u);
  EXPECT_NEAR(match->score, 2.0f - 1.0f, 1e-6);  // one step back costs 1
}

// Both runs score 6 and end two words from the prediction (2 and 6 against 4), so both come to
// 5.94. An equal score must not replace the earlier candidate.
TEST(BestMatch, TiesGoToTheFirstCandidate) {
  const auto script = split_script_words("red blue green house red blue green garden");
  const auto heard = words_of("red blue green");
  // Both "green"s are one word from the prediction (word 4).
  const auto match = best_match(heard, script, alignment_window(3, 4, 8), 3, 4);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, 2u);
}

// The heard words are given already normalised, since they reach best_match without being split.
struct ScoreCase {
  const char* name;
  std::vector<std::string> heard;
  const char* script;
  std::size_t word;  // the matched script word
  float score;       // unlocked at word 0: 0.03 off per word from it
};

class BestMatchScore : public ::testing::TestWithParam<ScoreCase> {};

// An exact word adds 2; a mismatch, an extra heard word or a skipped script word takes 1.
// Mismatch: 2 - 1 + 2 = 3, less 0.06 for ending at word 2, gives 2.94.
TEST_P(BestMatchScore, FollowsTheAlignmentTable) {
  const ScoreCase& c = GetParam();
  const auto script = split_script_words(c.script);
  const auto match = best_match(c.heard, script, alignment_window(0, 0, script.size()), 0, 0);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, c.word);
  EXPECT_FLOAT_EQ(match->score, c.score);
}

// The lambda turns the name field into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestMatchScore,
    ::testing::Values(
        // A close word scores twice its similarity (0.9).
        ScoreCase{"NearMatch", {"colour"}, "color", 0, 1.8f},
        // market / marble are 0.5 alike: neither gain nor loss.
        ScoreCase{"NeutralWord", {"alpha", "market", "bravo"}, "alpha marble bravo", 2, 3.94f},
        ScoreCase{"Mismatch", {"alpha", "zzz", "bravo"}, "alpha charlie bravo", 2, 2.94f},
        ScoreCase{"ExtraHeardWord", {"alpha", "zzz", "bravo"}, "alpha bravo", 1, 2.97f},
        ScoreCase{"SkippedScriptWord", {"alpha", "bravo"}, "alpha xylophone bravo", 2, 2.94f}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// One more unmatched word pushes "bravo" to fourth from the end, and the result becomes empty
// although the script still contains it.
TEST(BestMatch, OnlyTheNewestThreeHeardWordsMayMatch) {
  const auto script = split_script_words("alpha bravo charlie");
  const auto window = alignment_window(0, 0, 3);
  const std::vector<std::string> three_back = {"bravo", "xxx", "yyy"};
  const auto match = best_match(three_back, script, window, 0, 0);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, 1u);
  const std::vector<std::string> four_back = {"bravo", "xxx", "yyy", "zzz"};
  EXPECT_FALSE(best_match(four_back, script, window, 0, 0));
}

// Failure is an empty optional, not a match with a low score, and an empty heard list ends the
// same way.
TEST(BestMatch, NothingToMatch) {
  const auto script = split_script_words(kScript);
  EXPECT_FALSE(best_match(words_of("zebra quartz"), script, alignment_window(0, 0, 16), 0, 0));
  EXPECT_FALSE(best_match({}, script, alignment_window(0, 0, 16), 0, 0));
}

// A tracker aligns again and again with one script and one set of buffers;
// what an earlier alignment left in them must not change the next: here a
// heard word's sound key ("kilowatt") and wider and narrower tables.
TEST(BestMatch, ReusedBuffersGiveWhatFreshOnesGive) {
  struct Step {
    const char* heard;
    std::size_t current;
    std::size_t predicted;
  };
  struct Case {
    const char* script;
    std::vector<Step> steps;
  };
  // The order of steps matters: "kilowatt" must precede "colour" to leave its key behind, and the
  // heard counts 8, 6, 6, 1, 6, 1, 3 make the tables shrink and grow again.
  const Case cases[] = {{"color kilowatts", {{"kilowatt", 0, 0}, {"colour", 0, 0}}},
                        {kScript,
                         {{"the the the the the the the the", 0, 0},
                          {"of the of the of the", 14, 14},
                          {"evening tonight we look at the", 4, 7},
                          {"look", 4, 8},
                          {"printing press and why it mattered", 4, 4},
                          {"zebra", 0, 0},
                          {"why it mattered", 15, 16}}}};
  for (const Case& c : cases) {
    const auto words = split_script_words(c.script);
    const AlignmentScript script(words);
    // Outlives the steps of a case; created inside the inner loop, it would leave nothing to
    // reuse.
    AlignmentBuffers buffers;
    for (const Step& step : c.steps) {
      const auto heard = words_of(step.heard);
      const AlignmentWindow window = alignment_window(step.current, step.predicted, words.size());
      const auto reused = best_match(heard, script, window, step.current, step.predicted, buffers);
      const auto fresh = best_match(heard, words, window, step.current, step.predicted);
      // Has to come first, since both results are dereferenced below once fresh is known to hold a
      // match.
      ASSERT_EQ(reused.has_value(), fresh.has_value()) << step.heard;
      if (!fresh) continue;
      EXPECT_EQ(reused->word, fresh->word) << step.heard;
      EXPECT_EQ(reused->score, fresh->score) << step.heard;
    }
  }
}

// W is match + 1 and p the prediction. Past p, log2 of half the distance is added, but nothing
// below 0: 1 past adds 0, 4 past adds 1. Backward distance counts from the current word instead,
// so W = 4 is 6 back from 10 and adds log2(3).
TEST(AcceptanceThreshold, ForwardBackwardAndOnTheCurrentWord) {
  EXPECT_EQ(acceptance_threshold(10, 10, 12), 1.9f);
  EXPECT_EQ(acceptance_threshold(12, 10, 12), 3.5f);                    // W = 13, 1 past p
  EXPECT_EQ(acceptance_threshold(15, 10, 12), 3.5f + std::log2(2.0f));  // 4 past p
  EXPECT_EQ(acceptance_threshold(8, 10, 12), 5.5f);                     // W = 9, 1 back
  EXPECT_EQ(acceptance_threshold(3, 10, 12), 5.5f + std::log2(3.0f));   // 6 back
}

}  // namespace
}  // namespace vellora
