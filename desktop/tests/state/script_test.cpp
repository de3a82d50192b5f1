/*
 * Checks the helpers beneath the script library, without touching a file: white space and
 * characters in UTF-8, the derived display_title and word_count, the id rule, fresh ids and the
 * clock conversion. The white space set decides where words split and what trimming removes, and
 * through that when a title counts as blank and the first non-blank line of the body takes its
 * place.
 */
#include "state/script.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "state/clock.h"
#include "state/script_id.h"
#include "state/white_space.h"

namespace vellora {
namespace {

// Every White_Space character, in UTF-8.
const char* const kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

TEST(WhiteSpaceTest, TheUnicodeSetAndNothingElse) {
  for (const char* space : kWhiteSpace) {
    // The blank stands before, between and after the letters, so one string tests counting and
    // trimming; the inner one must survive the trim.
    const std::string word = std::string(space) + "a" + space + "b" + space;
    EXPECT_EQ(count_words(word), 2u) << word;
    EXPECT_EQ(trim_white_space(word), std::string("a") + space + "b");
  }
  // Look-alikes that are not White_Space: zero-width space, word joiner,
  // BOM, Mongolian vowel separator, and the C1 control U+0084.
  for (const char* other : {"\u200B", "\u2060", "\uFEFF", "\u180E", "\u0084"}) {
    EXPECT_EQ(count_words(std::string("a") + other + "b"), 1u) << other;
    EXPECT_EQ(trim_white_space(other), other);
  }
}

TEST(WhiteSpaceTest, MalformedBytesAreOneNonBlankCharacterEach) {
  EXPECT_EQ(count_words("\xFF \xC3"), 2u);
  // A lone lead byte before a blank is not merged with it.
  EXPECT_EQ(trim_white_space_end("a\xE2\x80 "), "a\xE2\x80");
  // 0xE2 announces three bytes but only two are there, so each counts as a character of its own.
  EXPECT_EQ(count_chars("\xE2\x80"), 2u);
}

TEST(WhiteSpaceTest, WordCountMatchesACharacterByCharacterCount) {
  // Pieces around the bounds of the ASCII whitespace range, and others.
  const char* const pieces[] = {"a",    " ",        "\t",     "\r",     "\x0E",   "\x08",
                                "\x1F", "!",        "\x7F",   "\u00A0", "\u00E9", "\u3000",
                                "\xFF", "\n",       "\x0B",   "~",      "\u2014", "\u2003",
                                "\xC2", "\xE2\x80", "\u0085", "\u1680"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  // Texts run from 0 to 119 pieces. No piece starts with a continuation byte, so \xC2 and \xE2\x80
  // stay cut off whatever follows them.
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t length = static_cast<size_t>(round % 120);
    for (size_t i = 0; i < length; ++i) text += pieces[pick(random)];
    uint32_t expected = 0;
    bool in_word = false;
    // The plain count to compare with: a word starts where a non-blank character follows a blank
    // or the start of the text. The loop advances by c.length alone, so that must be at least 1
    // even for a malformed byte.
    for (size_t at = 0; at < text.size();) {
      const Utf8Char c = decode_utf8_at(text, at);
      const bool white = is_white_space(c.code);
      if (!white && !in_word) ++expected;
      in_word = !white;
      at += c.length;
    }
    ASSERT_EQ(count_words(text), expected) << text;
  }
}

struct DisplayCase {
  std::string title;
  std::string body;
  std::string display_title;
  uint32_t word_count;
};

TEST(SummarizeScriptTest, DisplayTitleAndWordCount) {
  const std::string sixty(60, 'x');
  const std::string letters60 = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "\u00E9";  // two bytes each
    return s;
  }();
  // The limit of 60 counts characters, not bytes: the cut keeps sixty two-byte letters, 120 bytes.
  // It applies to a title taken from the body; the 120-letter title is kept whole. Words come from
  // the body alone, so "Title" over an empty body has 0. A lone CR separates words but does not
  // end a line.
  const DisplayCase cases[] = {
      {"   ", "\n\n  two words \r\nmore", "two words", 3},
      {"", sixty, sixty, 1},
      {"", sixty + "y", sixty + "\u2026", 1},
      {"", letters60 + "\u00E9\u00E9", letters60 + "\u2026", 1},
      {"", " \u3000\n\t\r\n", "", 0},
      {"", "", "", 0},
      {"  " + sixty + sixty + " ", "body", sixty + sixty, 1},
      {"\u00A0Title\u2003", "", "Title", 0},
      {"", "a\rb\n", "a\rb", 2},
  };
  for (const auto& c : cases) {
    // "stale" and 99 are there so that a derived member left unset would show.
    Script script{"id", c.title, c.body, 0, "stale", 99};
    summarize_script(script);
    EXPECT_EQ(script.display_title, c.display_title) << c.title << "|" << c.body;
    EXPECT_EQ(script.word_count, c.word_count) << c.title << "|" << c.body;
  }
}

TEST(TitleFromBodyTest, NoneWhenEveryLineIsBlank) {
  EXPECT_EQ(title_from_body(""), std::nullopt);
  EXPECT_EQ(title_from_body("\n \r\n\u2028"), std::nullopt);
  EXPECT_EQ(title_from_body("\n\nlast"), std::optional<std::string>("last"));
  const auto cut = title_from_body(std::string(61, 'q'));
  ASSERT_TRUE(cut);
  EXPECT_EQ(count_chars(*cut), 61u);
}

struct IdCase {
  std::string id;
  bool valid;
};

// A valid id is non-empty and made of hex digits in either case and hyphens. Their number and
// places are free, so a lone hyphen passes.
TEST(ScriptIdTest, IdRule) {
  const IdCase cases[] = {
      {"0f8c6a2e-1b3d-4c5e-9f70-a1b2c3d4e5f6", true},
      {"ABCDEF-0123", true},
      {"-", true},
      {"", false},
      {"abcg", false},
      {"ab cd", false},
      {"ab/cd", false},
      {"ab\\cd", false},
      {"ab.cd", false},
      {".", false},
      {"..", false},
      {"../../etc/passwd", false},
      {"/etc/passwd", false},
      {std::string("abc\0def", 7), false},
      {"abc\n", false},
      {"\u00E9", false},
      {"%2e%2e", false},
  };
  for (const auto& c : cases) {
    auto checked = check_script_id(c.id);
    EXPECT_EQ(checked.has_value(), c.valid) << c.id;
    if (!c.valid && !checked) {
      EXPECT_EQ(checked.error(), AppError::invalid("bad script id: " + c.id));
    }
  }
}

TEST(ScriptIdTest, NewIdsAreLowerCaseVersionFourUuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = new_script_id();
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), 36u);
    for (size_t k = 0; k < id->size(); ++k) {
      const char c = (*id)[k];
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(c, '-');
      } else {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *id;
      }
    }
    // Index 14 is the version digit. Index 19 starts with the variant bits 10, which leaves 8, 9,
    // a or b.
    EXPECT_EQ((*id)[14], '4') << *id;
    EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos) << *id;
    EXPECT_TRUE(check_script_id(*id));
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// The version replaces the high half of byte 6 (ff to 4f, 00 to 40), the variant the top two bits
// of byte 8 (ff to bf, 00 to 80).
TEST(ScriptIdTest, VersionAndVariantBitsOverwriteTheRandomOnes) {
  unsigned char ones[16];
  unsigned char zeros[16] = {};
  for (auto& b : ones) b = 0xFF;
  EXPECT_EQ(uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v4_text(zeros), "00000000-0000-4000-8000-000000000000");
}

// Times before the epoch give 0, even -1 s plus half a second. 9223372036854775 s and 807 ms make
// exactly the largest int64; one millisecond more stays there instead of wrapping.
TEST(ClockTest, EpochMillisecondsDropFractionsAndSaturate) {
  EXPECT_EQ(epoch_ms({1, 999'999'999}), 1999);
  EXPECT_EQ(epoch_ms({1734567890, 123'456'789}), 1734567890123);
  EXPECT_EQ(epoch_ms({0, 0}), 0);
  EXPECT_EQ(epoch_ms({-1, 500'000'000}), 0);
  EXPECT_EQ(epoch_ms({-86400, 0}), 0);
  EXPECT_EQ(epoch_ms({9223372036854775, 807'000'000}), 9223372036854775807);
  EXPECT_EQ(epoch_ms({9223372036854775, 808'000'000}), 9223372036854775807);
  EXPECT_EQ(epoch_ms({9223372036854776, 0}), 9223372036854775807);
  EXPECT_GT(now_ms(), 1'600'000'000'000);
}

}  // namespace
}  // namespace vellora
