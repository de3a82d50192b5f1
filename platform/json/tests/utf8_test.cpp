/*
 * Checks is_valid_utf8 and to_utf8_lossy on fixed cases, then against each other on generated
 * texts. The validator skips ahead in blocks while the lossy conversion reads one character at a
 * time, so the tests shift the interesting bytes across block edges and require both to agree.
 */
#include "platform/json/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace vellora::json {
namespace {

TEST(Utf8Test, ValidatesAndReplaces) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  // After E2 82 the x cannot continue the sequence, so those two bytes become one replacement and
  // x is kept. After F4 the second byte may be at most 8F, so F4 90 fails at the lead and each of
  // the four bytes is replaced alone.
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", true, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false, "a" + r + "b"},
      {"\xC3", false, r},
      {"\xE2\x82", false, r},  // truncated sequence: one replacement
      {"\xE2\x82x", false, r + "x"},
      {"\xED\xA0\x80", false, r + r + r},  // surrogate: each byte replaced
      {"\xC0\xAF", false, r + r},          // overlong
      {"\xF4\x90\x80\x80", false, r + r + r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Utf8Test, LongAsciiRunsAroundABadOrMultiByteSequenceAtEveryOffset) {
  for (size_t at = 0; at < 40; ++at) {
    std::string bad(40, 'a');
    bad.insert(at, "\xFF");
    EXPECT_FALSE(is_valid_utf8(bad)) << at;
    // The text ends inside a character. With at = 14 it fills exactly one sixteen-byte block; the
    // block check stops before the lead at 14, and the byte-wise step then finds the third byte
    // missing.
    std::string truncated(at, 'a');
    truncated += "\xE2\x82";
    EXPECT_FALSE(is_valid_utf8(truncated)) << at;
    std::string good(40, 'a');
    good.insert(at, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(is_valid_utf8(good)) << at;
    std::string two(40, 'a');
    two.insert(at, "\xC3\xA9");
    EXPECT_TRUE(is_valid_utf8(two)) << at;
    std::string lone_lead(at, 'a');
    lone_lead += "\xC3";
    EXPECT_FALSE(is_valid_utf8(lone_lead)) << at;
    // The added letter tests a wrong second byte, where the line above tests an absent one.
    EXPECT_FALSE(is_valid_utf8(lone_lead + "a")) << at;
  }
}

// The lossy form changes exactly the invalid texts, and it is found byte by
// byte: the block-wise check must agree with it at every offset of a block.
bool valid_by_lossy(const std::string& bytes) {
  // At the first invalid place the output holds EF BF BD, which the input cannot hold there since
  // those bytes are valid. A U+FFFD already in the input is copied unchanged.
  return to_utf8_lossy(bytes) == bytes;
}

TEST(Utf8Test, EveryTwoByteSequenceAtEveryOffset) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> offset(0, 40);
  // Leads start at 0x80 because lower bytes are plain ASCII. The counters are int, since a
  // byte-sized one could never pass 0xFF and end the loop.
  for (int b0 = 0x80; b0 <= 0xFF; ++b0) {
    for (int b1 = 0; b1 <= 0xFF; ++b1) {
      std::string text(static_cast<size_t>(offset(random)), 'a');
      text += static_cast<char>(b0);
      text += static_cast<char>(b1);
      text.append(static_cast<size_t>(offset(random)), 'b');
      ASSERT_EQ(is_valid_utf8(text), valid_by_lossy(text)) << b0 << " " << b1 << " " << text.size();
    }
  }
}

TEST(Utf8Test, RandomTextsAgreeWithTheByteWiseReading) {
  // Whole characters of every length, the leads with narrower second bytes,
  // and bytes that break a sequence.
  static constexpr std::string_view kPieces[] = {
      "a",
      "words ",
      "\xC3\xA9",
      "\xE2\x80\x94",
      "\xF0\x9F\x98\x80",
      "\xE0\xA0\x80",
      "\xED\x9F\xBF",
      "\xF0\x90\x80\x80",
      "\xF4\x8F\xBF\xBF",
      "\xEF\xBF\xBD",
      "\xF3\xBF\xBF\xBF",
      "\xDF\xBF",
      "\xC2\x80",
      "\x80",
      "\xBF",
      "\xC0",
      "\xC1",
      "\xC3",
      "\xE2\x80",
      "\xF0\x9F\x98",
      "\xE0\x9F",
      "\xED\xA0",
      "\xF0\x8F",
      "\xF4\x90",
      "\xF5",
      "\xFF",
  };
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> count(0, 60);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  // Indexes 0 to 12 are the whole characters, so a new whole piece must go before "\x80" and raise
  // this bound.
  std::uniform_int_distribution<size_t> whole(0, 12);
  // Few pieces come from the full table, so many long texts stay valid and both answers get
  // exercised.
  std::bernoulli_distribution broken(0.03);
  for (int round = 0; round < 50000; ++round) {
    std::string text;
    const size_t pieces = count(random);
    for (size_t k = 0; k < pieces; ++k)
      text += kPieces[broken(random) ? pick(random) : whole(random)];
    ASSERT_EQ(is_valid_utf8(text), valid_by_lossy(text)) << text;
  }
}

}  // namespace
}  // namespace vellora::json
