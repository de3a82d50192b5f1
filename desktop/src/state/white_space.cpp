#include "state/white_space.h"

#include <unicode/uchar.h>

#include <bit>
#include <cstring>
#include <limits>

namespace vellora {
namespace {

constexpr char32_t kNotACharacter = 0xFFFFFFFF;

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The start of the last character before `end`.
size_t previous_char_start(std::string_view text, size_t end) {
  size_t start = end - 1;
  const size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  // Only a well-formed sequence that ends exactly at `end` counts as one character.
  if (decode_utf8_at(text, start).length == end - start) return start;
  return end - 1;
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  if (c == kNotACharacter) return false;
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

Utf8Char decode_utf8_at(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t code;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {kNotACharacter, 1};
  }
  if (at + length > text.size()) return {kNotACharacter, 1};
  for (size_t k = 1; k < length; ++k) {
    if (!is_continuation(byte(k))) return {kNotACharacter, 1};
    code = (code << 6) | (byte(k) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {kNotACharacter, 1};
  return {code, length};
}

std::string_view trim_white_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = previous_char_start(text, end);
    if (!is_white_space(decode_utf8_at(text, start).code)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8_at(text, begin);
    if (!is_white_space(c.code)) break;
    begin += c.length;
  }
  return trim_white_space_end(text.substr(begin));
}

uint32_t count_words(std::string_view text) {
  // Scripts are mostly ASCII: eight such bytes are classified at once, one
  // flag per byte in its high bit; other characters are decoded.
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  uint64_t words = 0;
  uint64_t in_word = 0;  // 1 when the previous character was not whitespace
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  while (at < text.size()) {
    uint64_t chunk;
    if (at + sizeof chunk <= text.size() &&
        (std::memcpy(&chunk, bytes + at, sizeof chunk), (chunk & kHigh) == 0)) {
      // No byte has its high bit set, so no sum below carries into the next byte.
      const uint64_t not_space = (((chunk ^ (kOnes * 0x20)) & kLow) + kLow) & kHigh;
      const uint64_t at_least_tab = (chunk + kOnes * (0x80 - 0x09)) & kHigh;
      const uint64_t above_cr = (chunk + kOnes * (0x80 - 0x0E)) & kHigh;
      const uint64_t white = (~not_space & kHigh) | (at_least_tab & ~above_cr);
      const uint64_t word = ~white & kHigh;
      const uint64_t previous = (word << 8) | (in_word << 7);
      words += static_cast<uint64_t>(std::popcount(word & ~previous));
      in_word = word >> 63;
      at += sizeof chunk;
      continue;
    }
    bool white;
    if (bytes[at] < 0x80) {
      white = bytes[at] == ' ' || (bytes[at] >= 0x09 && bytes[at] <= 0x0D);
      ++at;
    } else {
      const Utf8Char c = decode_utf8_at(text, at);
      white = is_white_space(c.code);
      at += c.length;
    }
    if (!white && in_word == 0) ++words;
    in_word = white ? 0 : 1;
  }
  constexpr uint64_t kCap = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(words < kCap ? words : kCap);
}

size_t count_chars(std::string_view text) {
  size_t chars = 0;
  for (size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) ++chars;
  return chars;
}

}  // namespace vellora
