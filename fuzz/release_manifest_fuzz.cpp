// Release manifests: any text gives a manifest or an error sentence; what
// reads has a semantic version and, when dated, an RFC 3339 date. Versions
// compare as an order: equal to themselves, and the two ways round agree.
#include "fuzz/fuzz_check.h"
#include "updater/release_manifest.h"
#include "updater/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vellora::fuzz::as_text(data, size);
  (void)vellora::updater::is_rfc3339(text);
  if (auto version = vellora::updater::parse_semver(text)) {
    using vellora::updater::compare_semver;
    static const vellora::updater::SemVer running = *vellora::updater::parse_semver("0.1.2-rc.1");
    FUZZ_CHECK(compare_semver(*version, *version) == 0);
    const auto forth = compare_semver(*version, running);
    const auto back = compare_semver(running, *version);
    FUZZ_CHECK((forth < 0) == (back > 0) && (forth == 0) == (back == 0));
  }
  auto manifest = vellora::updater::parse_release_manifest(text);
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().text().empty());
    return 0;
  }
  FUZZ_CHECK(vellora::updater::parse_semver(manifest->version).has_value());
  FUZZ_CHECK(manifest->pub_date.empty() || vellora::updater::is_rfc3339(manifest->pub_date));
  return 0;
}
