// Settings of the updater service: where the release manifest lives, which key
// signs the packages, and the limits of every request.
//
// The shell fills endpoint, key and version from the built-in configuration;
// tests use a loopback endpoint, a key generated for the run and a
// certificate file of their own.
//
// Thread safety: plain values.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vellora::updater {

struct UpdaterConfig {
  // HTTPS address of the release manifest ("https://host/latest.json").
  std::string endpoint;
  // Standard base64 of the minisign public-key file text (152 characters).
  std::string public_key;
  // The running version, compared with the manifest's ("0.1.2").
  std::string current_version;
  // Key of this platform in the manifest's "platforms".
  std::string target = "linux-x86_64";
  // PEM file of the certificates to trust; empty: the system's store.
  std::string ca_file;

  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds manifest_timeout{30};   // whole request
  std::chrono::seconds package_timeout{1800};  // whole request
  // A transfer slower than low_speed_limit bytes per second for
  // low_speed_time is abandoned.
  long low_speed_limit = 1024;  // bytes per second
  std::chrono::seconds low_speed_time{30};
  std::size_t manifest_max_bytes = 1 << 20;              // bytes
  std::size_t package_max_bytes = std::size_t{1} << 29;  // bytes (512 MiB)
};

}  // namespace vellora::updater
