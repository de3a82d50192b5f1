/*
 * Builds number arrays from integer lists, and file URLs whose path first goes through a lossy
 * UTF-8 conversion.
 */
#include "platform/ml/foundation.h"

#include "platform/json/utf8.h"

namespace vellora::ns {

NumberArray numbers(std::initializer_list<std::int64_t> values) {
  NumberArray out;
  out.reserve(values.size());
  for (std::int64_t value : values) out.push_back(Number::with_integer(value));
  return out;
}

Url Url::file_url_with_path(std::string_view path) {
  return Url(json::to_utf8_lossy(path));
}

}  // namespace vellora::ns
