// Errors the model layer reports, in Core ML's error domain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ml/ns_error.h"

namespace vellora::ml {

inline constexpr std::string_view kModelErrorDomain = "com.apple.CoreML";

// MLModelError codes.
enum class ModelErrorCode : std::int64_t {
  Generic = 0,
  FeatureType = 1,
  Io = 3,
};

inline ns::Error model_error(ModelErrorCode code, std::string description) {
  return ns::Error::with_description(std::string(kModelErrorDomain),
                                     static_cast<std::int64_t>(code), std::move(description));
}

}  // namespace vellora::ml
