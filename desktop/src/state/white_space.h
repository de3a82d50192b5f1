// Whitespace as the script library sees it: the Unicode White_Space set, for
// every trim, line clean-up and word count of stored texts.
//
// Texts are UTF-8. A byte that does not start a valid sequence counts as one
// character that is not whitespace, so malformed text is never cut inside a
// sequence it cannot read.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellora {

bool is_white_space(char32_t c);

// One decoded character: its code point and its length in bytes (1 to 4).
struct Utf8Char {
  char32_t code = 0;
  size_t length = 1;
};

// Decodes the character that starts at `text[at]`; `at` must be in range.
Utf8Char decode_utf8_at(std::string_view text, size_t at);

std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Number of maximal runs of non-whitespace characters, capped at 2^32 - 1.
uint32_t count_words(std::string_view text);

// Number of characters (Unicode scalar values).
size_t count_chars(std::string_view text);

}  // namespace vellora
