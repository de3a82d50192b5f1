#include "tracker/utf8_text.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace vellora::utf8 {
namespace {

bool is_trail_byte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

char32_t decode_next(std::string_view text, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(bytes, i, length, c);
  return static_cast<char32_t>(c);
}

char32_t decode_prev(std::string_view text, std::size_t& i) {
  const std::size_t end = i;
  std::size_t start = end - 1;
  // A character is at most four bytes: look back over up to three trail bytes
  // for its lead, then check that the sequence really ends at `end`.
  for (int trail = 0; trail < 3 && start > 0 && is_trail_byte(text[start]); ++trail) --start;
  std::size_t next = start;
  const char32_t c = decode_next(text, next);
  if (next == end) {
    i = start;
    return c;
  }
  i = end - 1;
  return kReplacement;
}

void append(std::string& out, char32_t c) {
  char buffer[U8_MAX_LENGTH];
  std::size_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, sizeof buffer, static_cast<UChar32>(c),
            error);
  if (error) return;
  out.append(buffer, length);
}

}  // namespace vellora::utf8
