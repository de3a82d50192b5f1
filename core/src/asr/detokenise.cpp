/*
 * Turns token ids into text in two passes: the pieces are joined first, with each word-start mark
 * as a space, and the white space is then collapsed over the whole string, so runs that span two
 * pieces shrink too.
 */
#include "asr/detokenise.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string_view>

namespace vellora {
namespace {

constexpr std::string_view kWordStart = "\xE2\x96\x81";  // U+2581 in UTF-8

// Joins the white-space-separated words of text with single spaces.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Set only once something is written and spent only before a later character, so white space at
  // either end is dropped: " a  b " gives "a b".
  bool pending_space = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past the character and gives a negative c for ill-formed bytes, so start to
    // i is what gets copied.
    U8_NEXT(bytes, i, length, c);
    // Invalid bytes (not from a JSON string) are kept as they are.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

}  // namespace

std::string detokenise(std::span<const std::uint64_t> tokens,
                       const std::vector<std::string>& vocabulary) {
  std::string joined;
  for (std::uint64_t id : tokens) {
    if (id >= vocabulary.size()) continue;
    std::string_view piece = vocabulary[static_cast<std::size_t>(id)];
    for (std::size_t at = 0; at < piece.size();) {
      if (piece.substr(at, kWordStart.size()) == kWordStart) {
        joined += ' ';
        at += kWordStart.size();
      } else {
        joined += piece[at++];
      }
    }
  }
  return collapse_white_space(joined);
}

}  // namespace vellora
