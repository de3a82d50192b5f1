/*
 * Checks that excerpt counts characters, not bytes, and adds the ellipsis only when something is
 * cut.
 */
#include "base/excerpt.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

TEST(Excerpt, KeepsShortTextsAndCutsLongOnesAtACharacter) {
  struct Case {
    std::string text;
    size_t characters;
    std::string expected;
  };
  // In the emoji row, a, b and the four-byte emoji fill the limit of 3, so the cut falls at byte
  // 6, where c starts.
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9"},  // two bytes each
      {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9\u2026"},
      {"ab\U0001F600cd", 3, "ab\U0001F600\u2026"},  // never inside a sequence
      {"\xff\xfe\xfd\xfc", 2, "\xff\xfe\u2026"},    // not UTF-8: bytes count
      {std::string(5000, 'x'), kExcerptCharacters, std::string(200, 'x') + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(excerpt(c.text, c.characters), c.expected) << c.text;
}

}  // namespace
}  // namespace vellora
