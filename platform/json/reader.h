// Parses JSON text into a Value tree with positions.
//
// Blanks (space, tab, line feed, carriage return) may surround the value;
// anything else after it is "trailing characters". Strings must be valid
// UTF-8. Nesting deeper than 128 levels is refused.
//
// Thread safety: pure functions.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/json/error.h"
#include "platform/json/value.h"

namespace vellora::json {

Result<Value, Error> parse(std::string_view text);

}  // namespace vellora::json
