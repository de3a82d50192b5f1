// The start of an outside text, for quoting it in an error sentence or a log
// line without echoing all of it: a page, a file or a server can send
// megabytes where a word is expected.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora {

inline constexpr size_t kExcerptCharacters = 200;

// `text` itself when it has at most `characters` UTF-8 characters, otherwise
// its first `characters` characters followed by "…". A character is a byte
// that does not continue a UTF-8 sequence and the bytes that continue it.
inline std::string excerpt(std::string_view text, size_t characters = kExcerptCharacters) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continues = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (continues) continue;
    if (seen == characters) return std::string(text.substr(0, i)) + "\u2026";
    ++seen;
  }
  return std::string(text);
}

}  // namespace vellora
