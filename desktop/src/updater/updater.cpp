/*
 * Validates a configuration, asks its endpoint for a release manifest, and fetches and verifies a
 * package. Validation happens once at creation, and the later version comparison relies on it. A
 * check turns a newer release into a record carrying address, signature and public key, and the
 * download works from that record. Verification needs just the record and the bytes, so it can be
 * repeated without an Updater.
 */
#include "updater/updater.h"

#include <fmt/format.h>

#include <cctype>

#include "base/excerpt.h"
#include "updater/https_fetch.h"
#include "updater/package_install.h"
#include "updater/release_manifest.h"
#include "updater/semver.h"

namespace vellora::updater {
namespace {

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

FetchOptions fetch_options(const UpdaterConfig& config, bool package) {
  FetchOptions options;
  options.ca_file = config.ca_file;
  options.connect_timeout = config.connect_timeout;
  options.timeout = package ? config.package_timeout : config.manifest_timeout;
  options.low_speed_limit = config.low_speed_limit;
  options.low_speed_time = config.low_speed_time;
  options.max_bytes = package ? config.package_max_bytes : config.manifest_max_bytes;
  options.accept = package ? "application/octet-stream" : "application/json";
  return options;
}

}  // namespace

Result<Updater, UpdateError> Updater::create(UpdaterConfig config) {
  if (!is_https_url(config.endpoint)) {
    return UpdateError{
        fmt::format("the update endpoint {} is not an HTTPS address", config.endpoint)};
  }
  auto key_text = decode_base64(config.public_key);
  if (!key_text) return UpdateError{"the update public key is not base64 text"};
  // Parsed only to reject a bad key early: the result is dropped, and the base64 form stays in the
  // config for check() to copy into the record.
  TRY(parse_public_key(*key_text));
  if (!parse_semver(config.current_version)) {
    return UpdateError{
        fmt::format("the running version {} is not a semantic version", config.current_version)};
  }
  return Updater(std::move(config));
}

Result<std::optional<UpdateRecord>, UpdateError> Updater::check() const {
  auto body = TRY(https_get(config_.endpoint, fetch_options(config_, false)));
  std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  auto manifest = parse_release_manifest(text);
  if (!manifest) return std::move(manifest).error();

  // Both parse: create() and the manifest reader checked them.
  SemVer running = *parse_semver(config_.current_version);
  SemVer offered = *parse_semver(manifest->version);
  // An equal or older version ends here, before the platform lookup, so a missing target is an
  // error only for a newer release. With 0.2.0 running, an offered 0.2.0 gives none and 0.3.0 goes
  // on.
  if (compare_semver(offered, running) != std::strong_ordering::greater) {
    return std::optional<UpdateRecord>();
  }
  auto platform = manifest->platforms.find(config_.target);
  if (platform == manifest->platforms.end()) {
    return UpdateError{fmt::format("the release manifest has no package for {}", config_.target)};
  }
  // This address comes from the manifest, so the endpoint check in create() does not cover it.
  if (!is_https_url(platform->second.url)) {
    return UpdateError{"the package address of the release manifest is not an HTTPS address"};
  }
  UpdateRecord record;
  record.version = manifest->version;
  record.notes = manifest->notes;
  record.pub_date = manifest->pub_date;
  record.url = platform->second.url;
  record.signature = platform->second.signature;
  record.public_key = config_.public_key;
  return std::optional<UpdateRecord>(std::move(record));
}

Result<std::vector<uint8_t>, UpdateError> Updater::download(const UpdateRecord& record) const {
  auto bytes = TRY(https_get(record.url, fetch_options(config_, true)));
  TRY(verify_package(record, bytes));
  return bytes;
}

// Walks the tab-separated fields and returns the first match as a view into the caller's text. For
// "timestamp:1\tversion:0.2.0" the first tab is at 11, so 12 characters are dropped; the next
// field has no tab, runs to the end and gives "0.2.0".
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kKey = "version:";
  while (true) {
    const size_t end = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(kKey)) return field.substr(kKey.size());
    if (end == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(end + 1);
  }
}

Result<void, UpdateError> verify_package(const UpdateRecord& record,
                                         std::span<const uint8_t> bytes) {
  // The comment is read only after the signature check succeeds, and must outlive `version`, which
  // is a view into it.
  auto trusted_comment = TRY(verify_minisign(record.public_key, record.signature, bytes));
  const std::optional<std::string_view> version = signed_version(trusted_comment);
  if (!version) return UpdateError{"the package's signature names no version"};
  const std::optional<SemVer> signed_as = parse_semver(*version);
  const std::optional<SemVer> offered = parse_semver(record.version);
  if (!signed_as || !offered ||
      compare_semver(*signed_as, *offered) != std::strong_ordering::equal) {
    return UpdateError{fmt::format("the package is signed as version {}, not {}", excerpt(*version),
                                   excerpt(record.version))};
  }
  return {};
}

}  // namespace vellora::updater
