/*
 * Feeds literal and generated JSON texts to parse and checks the value tree it builds, or the
 * message and position it reports. Values are reached through find and the as_ accessors, so each
 * test first asserts that parsing gave the outcome it expects. Expected errors are compared as
 * whole strings where the position matters. The UTF-8 test draws random strings and takes
 * is_valid_utf8 as the judge of the decoded text, while the round-trip test uses to_compact.
 */
#include "platform/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <string_view>

#include "platform/json/utf8.h"
#include "platform/json/writer.h"

namespace vellora::json {
namespace {

TEST(ReaderTest, ReadsEveryKindOfValue) {
  auto v = parse(
      R"( {"a": [1, -2, 1.5, 1e2, true, false, null], "s": "x\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"} )");
  ASSERT_TRUE(v) << v.error().text();
  const Array& a = v->find("a")->as_array();
  ASSERT_EQ(a.size(), 7u);
  // The kind depends on spelling and sign: 1 is Unsigned, -2 is not, and 1e2 is Double even though
  // its value is the whole number 100.
  EXPECT_EQ(a[0].as_number().kind(), Number::Kind::Unsigned);
  EXPECT_EQ(a[1].as_number().signed_value(), -2);
  EXPECT_EQ(a[2].as_number().to_double(), 1.5);
  EXPECT_EQ(a[3].as_number().kind(), Number::Kind::Double);
  EXPECT_EQ(a[3].as_number().to_double(), 100.0);
  EXPECT_TRUE(a[4].as_bool());
  EXPECT_TRUE(a[6].is_null());
  EXPECT_EQ(v->find("s")->as_string(), "x\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(ReaderTest, IntegersBeyondSixtyFourBitsBecomeFloats) {
  // This is 2^64, one more than a uint64_t can hold; the largest one that fits, below, must stay
  // exact.
  auto big = parse("18446744073709551616");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->as_number().kind(), Number::Kind::Double);
  auto max = parse("18446744073709551615");
  EXPECT_EQ(max->as_number().unsigned_value(), 18446744073709551615ull);
}

TEST(ReaderTest, NumbersTooSmallForADoubleReadAsZeroWhateverTheSpelling) {
  const std::string zeros(400, '0');
  // The smallest positive double is about 4.9e-324, and anything under half of that rounds to
  // zero. So 2e-324 is zero, as are 1000e-330 (1e-327) and the 400-zero fraction with e5 (1e-396).
  const std::string cases[] = {
      "1e-400",      "-1e-400",   "0." + zeros + "1", "-0." + zeros + "1", "0." + zeros + "1e5",
      "0.0001e-330", "1000e-330", "2e-324",           "0.000000001e-320",
  };
  for (const std::string& text : cases) {
    auto tiny = parse(text);
    ASSERT_TRUE(tiny) << text << ": " << tiny.error().text();
    EXPECT_EQ(tiny->as_number().to_double(), 0.0) << text;
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
    EXPECT_EQ(std::signbit(tiny->as_number().to_double()), text[0] == '-') << text;
  }
  // Small but representable numbers keep their value.
  EXPECT_EQ(parse("4.9e-324")->as_number().to_double(), 4.9e-324);
  // The 1 stands at decimal place 301, so a long run of leading zeros must not by itself turn a
  // number into zero.
  EXPECT_EQ(parse("0." + std::string(300, '0') + "1")->as_number().to_double(), 1e-301);
  // Too large is refused, also when written with many digits or a negative exponent.
  const std::string large[] = {"1e999", "-1e999", "1" + std::string(400, '0') + ".0",
                               "1" + std::string(400, '0') + "e-50", "10e308"};
  // The digits and the exponent count together: a 1 with 400 zeros and e-50 is 1e350, and 10e308
  // is 1e309, both above the largest double, about 1.8e308.
  for (const std::string& text : large) {
    auto v = parse(text);
    ASSERT_FALSE(v) << text;
    EXPECT_TRUE(v.error().message == "number out of range") << text << ": " << v.error().text();
  }
}

TEST(ReaderTest, KeepsDuplicateMembersInOrder) {
  auto v = parse(R"({"k": 1, "k": 2})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->as_object().size(), 2u);
  // find scans from the front, so the first of two equal keys wins; the second is reachable only
  // through as_object.
  EXPECT_EQ(v->find("k")->as_number().unsigned_value(), 1u);
}

TEST(ReaderTest, RemembersPositions) {
  auto v = parse("{\n  \"id\": \"ab\",\n  \"n\": [1, 22]\n}");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->start(), (Position{1, 1}));
  EXPECT_EQ(v->end(), (Position{4, 1}));
  EXPECT_EQ(v->find("id")->end(), (Position{2, 12}));
  EXPECT_EQ(v->find("n")->as_array()[1].end(), (Position{3, 13}));
  EXPECT_EQ(v->as_object()[1].key_end, (Position{3, 5}));
}

struct SyntaxCase {
  const char* text;
  const char* error;
};

// Columns count the source characters consumed on the current line. At the end of input that is
// the last one read, so empty text gives column 0. A raw newline counts as column 0 of the next
// line, and an escape such as \n counts as two columns.
TEST(ReaderTest, SyntaxErrorsNameTheProblemAndWhere) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"\n\n  x", "expected value at line 3 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\n[\"abcdef\" 1]", "expected `,` or `]` at line 2 column 11"},
      {"\"ab\\ncd\tx\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().text(), c.error) << c.text;
  }
}

TEST(ReaderTest, LongStringsEndAndEscapeAtEveryOffset) {
  // Up to 39 plain bytes precede the escape or control byte, so it falls at each place within a
  // sixteen-byte block and beyond the first two blocks.
  for (size_t k = 0; k < 40; ++k) {
    const std::string head(k, 'a');
    auto escaped = parse("\"" + head + "\\\"" + head + "\u00e9\"");
    ASSERT_TRUE(escaped) << k;
    EXPECT_EQ(escaped->as_string(), head + "\"" + head + "\u00e9") << k;
    auto control = parse("\"" + head + "\x01" + head + "\"");
    ASSERT_FALSE(control) << k;
    // The opening quote is column 1 and the k letters take 2 to k + 1, so the control byte is at k
    // + 2.
    EXPECT_EQ(control.error().position, (Position{1, static_cast<uint32_t>(k + 2)})) << k;
  }
}

TEST(ReaderTest, RefusesDeepNesting) {
  // None of the brackets is closed, so the depth limit has to stop the reader before it runs out
  // of input; otherwise the error would be about the end of a list.
  std::string deep(200, '[');
  auto v = parse(deep);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "recursion limit exceeded");
}

TEST(ReaderTest, RoundTripsThroughTheWriter) {
  const char* text = R"({"a":[1,-2,1.5,true,null,"x\u0001"],"b":{},"c":[]})";
  auto v = parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(to_compact(*v), text);
}

// Strings of raw and escaped pieces, whole or broken characters split across
// escapes, read at every length the scanner steps over: the reader accepts
// exactly the strings whose decoded text is valid UTF-8, and otherwise points
// at the closing quote.
TEST(ReaderTest, ChecksUtf8OfTheDecodedText) {
  struct Piece {
    std::string_view text;     // as written in the JSON
    std::string_view decoded;  // what it stands for
  };
  // Entries 5 to 11 are the broken ones, and the redraw loop below tests those indexes, so adding
  // or moving a piece means adjusting that range. Broken neighbours may still join up: \xc3
  // followed by \xa9 is a whole character.
  static constexpr Piece kPieces[] = {
      {"a", "a"},
      {"plain words ", "plain words "},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xe2\x80\x94", "\xe2\x80\x94"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc3", "\xc3"},
      {"\xa9", "\xa9"},
      {"\xe2\x80", "\xe2\x80"},
      {"\xff", "\xff"},
      {"\xc0\xaf", "\xc0\xaf"},
      {"\xed\xa0\x80", "\xed\xa0\x80"},
      {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
      {"\\n", "\n"},
      {"\\\"", "\""},
      {"\\u00e9", "\xc3\xa9"},
      {"\\u0000", std::string_view("\0", 1)},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
  };
  // The fixed seed repeats the same strings on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> count(0, 40);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  // A broken piece is kept with a chance of one in twenty and otherwise drawn again.
  std::bernoulli_distribution broken(0.05);
  for (int round = 0; round < 4000; ++round) {
    std::string text = "\"";
    std::string decoded;
    const size_t pieces = count(random);
    for (size_t k = 0; k < pieces; ++k) {
      // Mostly whole characters, so that many strings are valid.
      size_t which = pick(random);
      while (which >= 5 && which <= 11 && !broken(random)) which = pick(random);
      text += kPieces[which].text;
      decoded += kPieces[which].decoded;
    }
    text += '"';
    auto v = parse(text);
    // Validity is judged on the joined text, not per piece, because pieces can complete or spoil
    // each other.
    if (is_valid_utf8(decoded)) {
      ASSERT_TRUE(v) << text << ": " << v.error().text();
      EXPECT_EQ(v->as_string(), decoded) << text;
    } else {
      ASSERT_FALSE(v) << text;
      // The text is a single line that ends in the closing quote and columns count bytes, so its
      // size is the quote's column.
      EXPECT_EQ(v.error().text(),
                "invalid unicode code point at line 1 column " + std::to_string(text.size()))
          << text;
    }
  }
}

TEST(ReaderTest, SyntaxErrorsInAStringComeBeforeItsUtf8) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The bad byte comes first in each string, yet the later control character, bad escape or
  // missing quote is reported. The last case shows that the check runs at the string's own closing
  // quote, before the reader gets to 01.
  const Case cases[] = {
      {"\"\xff\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\\x\"", "invalid escape at line 1 column 4"},
      {"\"\xff", "EOF while parsing a string at line 1 column 2"},
      {"[\"\xff\", 01]", "invalid unicode code point at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace vellora::json
