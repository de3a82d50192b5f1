// What the fuzz targets share: a failed property aborts, so libFuzzer keeps
// the input as a crash and the regression folder can replay it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace vellora::fuzz {

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vellora::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::vellora::fuzz::property_failed(#condition, __FILE__, __LINE__))
