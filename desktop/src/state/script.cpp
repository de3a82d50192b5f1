/*
 * Derives what a page shows for a script from its title and body. summarize_script overwrites both
 * computed fields, so it must run again whenever the title or body changes.
 */
#include "state/script.h"

#include "state/white_space.h"

namespace vellora {
namespace {

constexpr size_t kTitleChars = 60;
constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::optional<std::string> title_from_body(std::string_view body) {
  size_t line_start = 0;
  // An empty body, or one ending in a line feed, gives a last empty line starting at body.size();
  // the step after it ends the loop.
  while (line_start <= body.size()) {
    size_t line_end = body.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = body.size();
    // A carriage return before the line feed is whitespace, so the trim drops it.
    const std::string_view line = trim_white_space(body.substr(line_start, line_end - line_start));
    if (!line.empty()) {
      size_t cut = 0;
      size_t chars = 0;
      while (cut < line.size() && chars < kTitleChars) {
        // Steps by whole characters, so the cut never splits a UTF-8 sequence; a malformed byte
        // counts as one.
        cut += decode_utf8_at(line, cut).length;
        ++chars;
      }
      if (cut == line.size()) return std::string(line);
      std::string title(line.substr(0, cut));
      title += kEllipsis;
      return title;
    }
    line_start = line_end + 1;
  }
  return std::nullopt;
}

void summarize_script(Script& script) {
  const std::string_view title = trim_white_space(script.title);
  if (!title.empty()) {
    script.display_title = std::string(title);
  } else {
    script.display_title = title_from_body(script.body).value_or(std::string());
  }
  script.word_count = count_words(script.body);
}

}  // namespace vellora
