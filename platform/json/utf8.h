// UTF-8 checks shared by everything that reads text from files.
#pragma once

#include <string>
#include <string_view>

namespace vellora::json {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD (one
// replacement per maximal invalid subpart, as the Unicode standard advises).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace vellora::json
