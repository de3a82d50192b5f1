// The updater service's error: one sentence saying what failed.
#pragma once

#include <string>

namespace vellora::updater {

struct UpdateError {
  std::string message;

  const std::string& text() const { return message; }
  bool operator==(const UpdateError&) const = default;
};

}  // namespace vellora::updater
