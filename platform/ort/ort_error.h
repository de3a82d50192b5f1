// The ONNX Runtime layer's error: the runtime's error code and its text.
#pragma once

#include <string>

namespace vellora::ort {

// OrtErrorCode values we name.
inline constexpr int kErrorFail = 1;
inline constexpr int kErrorInvalidArgument = 2;
inline constexpr int kErrorNotFound = 14;

struct Error {
  int code = kErrorFail;  // OrtErrorCode
  std::string message;    // the runtime's text, or ours for failures it never saw

  bool operator==(const Error&) const = default;
};

}  // namespace vellora::ort
