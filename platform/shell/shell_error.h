// The desktop layer's error: one ready text.
#pragma once

#include <string>

namespace vellora::shell {

struct Error {
  std::string message;

  const std::string& text() const { return message; }
  bool operator==(const Error&) const = default;
};

}  // namespace vellora::shell
