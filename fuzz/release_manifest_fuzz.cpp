// Release manifests: any text gives a manifest or an error sentence; what
// reads has a semantic version and, when dated, an RFC 3339 date.
#include "fuzz/fuzz_check.h"
#include "updater/release_manifest.h"
#include "updater/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vellora::fuzz::as_text(data, size);
  (void)vellora::updater::is_rfc3339(text);
  (void)vellora::updater::parse_semver(text);
  auto manifest = vellora::updater::parse_release_manifest(text);
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().text().empty());
    return 0;
  }
  FUZZ_CHECK(vellora::updater::parse_semver(manifest->version).has_value());
  FUZZ_CHECK(manifest->pub_date.empty() || vellora::updater::is_rfc3339(manifest->pub_date));
  return 0;
}
