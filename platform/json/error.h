// The JSON reader's error: a message in a fixed wording, and where in the
// text it was found when the reader knows.
#pragma once

#include <string>

#include "platform/json/value.h"

namespace vellora::json {

struct Error {
  std::string message;
  Position position{};

  // "{message} at line {line} column {column}", or the message alone when
  // there is no position (values that were not read from text).
  std::string text() const;

  bool operator==(const Error&) const = default;
};

}  // namespace vellora::json
