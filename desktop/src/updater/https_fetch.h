// One HTTPS GET with libcurl: certificate verification on, HTTPS only (also
// for redirects), a time-out, a minimum speed and a size limit.
//
// Thread safety: any thread; each call uses its own handle.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "updater/update_error.h"

namespace vellora::updater {

struct FetchOptions {
  std::string ca_file;  // empty: the system's certificate store
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds timeout{30};  // whole request
  long low_speed_limit = 1024;       // bytes per second
  std::chrono::seconds low_speed_time{30};
  std::size_t max_bytes = 1 << 20;
  std::string accept;  // Accept header; empty: none
};

// The body of a 200 answer.
Result<std::vector<uint8_t>, UpdateError> https_get(const std::string& url,
                                                    const FetchOptions& options);

}  // namespace vellora::updater
