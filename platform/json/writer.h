// Writes Value trees and single JSON tokens in exact forms.
//
// Compact: no blanks at all. Pretty: two-space indentation, ": " after each
// key, one member or element per line, no final line break; empty arrays and
// objects stay "[]" and "{}".
//
// Strings: `"` and `\` get a backslash; U+0000..U+001F use \b \f \n \r \t or
// \u00XX (lower-case hex); everything else, non-ASCII included, is written as
// its UTF-8 bytes. Floats: the shortest text that reads back to the same value
// (of the float's own width), with ".0" after whole numbers; non-finite
// numbers are written as null.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace vellora::json {

std::string to_compact(const Value& value);
std::string to_pretty(const Value& value);

void append_string(std::string& out, std::string_view text);
std::string quote(std::string_view text);

std::string format_f32(float value);
std::string format_f64(double value);

}  // namespace vellora::json
