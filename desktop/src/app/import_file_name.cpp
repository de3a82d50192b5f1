/*
 * Walks the slash-separated components once, remembering the latest one that is neither empty nor
 * ".".
 */
#include "app/import_file_name.h"

namespace vellora::app {

std::optional<std::string> import_file_name(std::string_view path) {
  std::optional<std::string_view> last;
  size_t start = 0;
  // For "a/" the last pass starts at path.size() and sees an empty part.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return std::string(*last);
}

}  // namespace vellora::app
