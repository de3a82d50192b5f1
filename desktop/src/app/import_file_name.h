// The file name of a path given to import_file.
//
// Thread safety: pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::app {

// The last component of `path`, trailing separators and "." components
// ignored; nullopt when that component is ".." or the path has none.
//   "/home/ann/talk.md" -> "talk.md", "notes/" -> "notes", "/" -> none
std::optional<std::string> import_file_name(std::string_view path);

}  // namespace vellora::app
