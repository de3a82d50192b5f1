// The updater service: release manifest over HTTPS, download, minisign
// verification and replacement of the application folder.
//
//   auto updater = Updater::create(config);          // checks the settings
//   auto found = updater->check();                   // manifest, version
//   if (found && *found) auto bytes = updater->download(**found);  // verified
//   ...
//   verify_package(record, bytes); install_package(record, bytes, bundle);
//
// Thread safety: an Updater is used by one thread at a time; different
// Updaters may run at once. The free functions may run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/minisign.h"
#include "updater/update_error.h"
#include "updater/updater_config.h"

namespace vellora::updater {

// A newer release found in the manifest.
struct UpdateRecord {
  std::string version;     // as the manifest gives it ("v0.2.0" stays "v0.2.0")
  std::string notes;       // empty when absent
  std::string pub_date;    // RFC 3339, empty when absent
  std::string url;         // the package address (HTTPS)
  std::string signature;   // base64 of the minisign signature file
  std::string public_key;  // the configured key that must have signed it
};

class Updater {
 public:
  // Fails when the endpoint is not an HTTPS address, the key does not decode,
  // or the running version is not a semantic version.
  static Result<Updater, UpdateError> create(UpdaterConfig config);

  // Fetches the manifest; none when its version is not newer than the
  // running one.
  Result<std::optional<UpdateRecord>, UpdateError> check() const;

  // Fetches the package and verifies it; bytes that do not verify are
  // dropped here.
  Result<std::vector<uint8_t>, UpdateError> download(const UpdateRecord& record) const;

 private:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}
  UpdaterConfig config_;
};

// The value of the `version:` field of a release's trusted comment, whose
// fields are separated by tabs: "timestamp:1767000000\tfile:vellora.tar.gz\t
// version:0.2.0" (as `minisign -t` writes it for a release); none without one.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// Checks `bytes` against the record's signature with the record's key, and
// that the signature names the record's version: an older signed package
// served under a newer version is refused.
Result<void, UpdateError> verify_package(const UpdateRecord& record,
                                         std::span<const uint8_t> bytes);

// Unpacks the package (a .tar.gz of the application folder) beside
// `bundle_dir` and swaps the two folders; a failure at any point leaves the
// installed folder working. `executable` is the executable's path inside
// `bundle_dir`; the new folder must hold it as an executable regular file.
Result<void, UpdateError> install_package(std::span<const uint8_t> bytes,
                                          const std::filesystem::path& bundle_dir,
                                          const std::filesystem::path& executable);

}  // namespace vellora::updater
