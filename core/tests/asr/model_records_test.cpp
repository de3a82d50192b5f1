/*
 * Checks how the model's JSON records are read: the feature settings, the decoder's meta and the
 * vocabulary. Well-formed text must give the same record from an object, in whichever key order,
 * as from an array in field order. Malformed text must give an Invalid error whose message names
 * the problem and its position.
 */
#include "asr/model_records.h"

#include <gtest/gtest.h>

#include <string>

namespace vellora {
namespace {

// The rows of fb differ in length, 3 and 5, and are read as they stand: the reader doesn't hold
// them to one width. std_eps is written as an integer and must still be read as a double.
const char* kFeatures = R"({"n_fft": 8, "win_length": 4, "hop_length": 2, "preemph": 0.97,
  "log_guard": 1e-5, "std_eps": 1, "n_mels": 2, "window": [0.5, 1, 1, 0.5],
  "fb": [[0, 1, 0], [0, 0, 1, 1, 1]]})";

TEST(MelConfigRecord, ReadsAnObject) {
  auto config = read_mel_config(kFeatures);
  ASSERT_TRUE(config) << config.error().detail();
  EXPECT_EQ(config->n_fft, 8u);
  EXPECT_EQ(config->win_length, 4u);
  EXPECT_EQ(config->hop_length, 2u);
  EXPECT_EQ(config->preemph, 0.97);
  EXPECT_EQ(config->log_guard, 1e-5);
  EXPECT_EQ(config->std_eps, 1.0);
  EXPECT_EQ(config->n_mels, 2u);
  EXPECT_EQ(config->window, (std::vector<double>{0.5, 1, 1, 0.5}));
  ASSERT_EQ(config->fb.size(), 2u);
  EXPECT_EQ(config->fb[1], (std::vector<double>{0, 0, 1, 1, 1}));
}

TEST(MelConfigRecord, ReadsAnArrayInFieldOrderAndSkipsUnknownKeys) {
  auto from_array = read_mel_config(R"([8, 4, 2, 0.97, 1e-5, 1, 2, [0.5, 1, 1, 0.5],
    [[0, 1, 0], [0, 0, 1, 1, 1]]])");
  ASSERT_TRUE(from_array) << from_array.error().detail();
  std::string extra = kFeatures;
  // Position 1 is just after the opening brace, so the unknown key comes first, and its nested
  // value must be skipped whole before n_fft is found.
  extra.insert(1, R"("comment": {"any": [1, 2]}, )");
  auto with_extra = read_mel_config(extra);
  ASSERT_TRUE(with_extra) << with_extra.error().detail();
  EXPECT_EQ(*from_array, *with_extra);
  EXPECT_EQ(*from_array, *read_mel_config(kFeatures));
}

TEST(ModelRecords, MalformedRecordsAreInvalidWithTheReadersText) {
  // Columns count from 1 and point at the last character read: in the first case -1 ends at column
  // 12. A repeated key is reported at its own closing quote, column 20, before its value is read.
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case features[] = {
      {R"({"n_fft": -1})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
      {R"({"n_fft": 512.5})",
       "invalid type: floating point `512.5`, expected u64 at line 1 column 15"},
      {"[1, 2]", "invalid length 2, expected struct MelConfig with 9 elements at line 1 column 6"},
      {"{}", "missing field `n_fft` at line 1 column 2"},
      {"7", "invalid type: integer `7`, expected struct MelConfig at line 1 column 1"},
      {"", ""},
  };
  for (const Case& c : features) {
    SCOPED_TRACE(c.text);
    auto read = read_mel_config(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), AppError::Kind::Invalid);
    // For empty input only the error kind is fixed, not its wording.
    if (!c.expected.empty()) {
      EXPECT_EQ(read.error().detail(), c.expected);
    }
  }

  const Case metas[] = {
      {R"({"blank": 1, "blank": 2})", "duplicate field `blank` at line 1 column 20"},
      {R"({"blank": 1, "durations": [0, 1], "max_symbols": 1, "pred_layers": 1})",
       "missing field `pred_hidden` at line 1 column 69"},
      {"[1, [0, -1], 1, 1, 1]", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {"[1, [0], 1, 1, 1, 1]",
       "invalid length 6, expected struct Meta with 5 elements at line 1 column 20"},
  };
  for (const Case& c : metas) {
    SCOPED_TRACE(c.text);
    auto read = read_meta(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), AppError::Kind::Invalid);
    EXPECT_EQ(read.error().detail(), c.expected);
  }

  auto vocab = read_vocabulary(R"(["a", 1])");
  ASSERT_FALSE(vocab);
  EXPECT_EQ(vocab.error().kind(), AppError::Kind::Invalid);
  EXPECT_EQ(vocab.error().detail(),
            "invalid type: integer `1`, expected a string at line 1 column 7");
}

TEST(ModelRecords, ReadsMetaAndVocabulary) {
  auto meta = read_meta(R"({"pred_hidden": 640, "blank": 1024, "durations": [0, 1, 2, 3, 4],
    "max_symbols": 10, "pred_layers": 2, "extra": null})");
  ASSERT_TRUE(meta) << meta.error().detail();
  EXPECT_EQ(*meta, (Meta{1024, {0, 1, 2, 3, 4}, 10, 2, 640}));
  // The reader accepts an empty duration list and a max_symbols of 0; what they mean is left to
  // decoding.
  auto empty_durations = read_meta("[3, [], 0, 1, 1]");
  ASSERT_TRUE(empty_durations);
  EXPECT_TRUE(empty_durations->durations.empty());

  auto vocab = read_vocabulary("[\"\xE2\x96\x81the\", \"s\", \"\"]");
  ASSERT_TRUE(vocab);
  // The empty string must keep its place, because a token id is an index into this list and
  // dropping an entry would shift all later ids.
  EXPECT_EQ(*vocab, (std::vector<std::string>{"\xE2\x96\x81the", "s", ""}));
}

}  // namespace
}  // namespace vellora
