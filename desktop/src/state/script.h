// A script of the library and the two fields computed for the pages.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellora {

struct Script {
  std::string id;  // lower-case UUID v4 for scripts the application makes
  std::string title;
  std::string body;
  int64_t updated_ms = 0;  // ms since the Unix epoch, of the last create, save or import
  // Computed on every load, list, create, save and import; never stored.
  std::string display_title;
  uint32_t word_count = 0;

  bool operator==(const Script&) const = default;
};

// The first non-blank line of the body, trimmed, cut to 60 characters with
// an ellipsis (U+2026) added when longer; none when every line is blank.
std::optional<std::string> title_from_body(std::string_view body);

// Fills display_title (the trimmed title, else title_from_body, else empty)
// and word_count (runs of non-whitespace in the body).
void summarize_script(Script& script);

}  // namespace vellora
