// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) and their
// precedence. A leading "v" is accepted, as release manifests often carry one.
//
// Thread safety: pure functions.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  std::string build;                    // ignored by comparisons
};

std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first, then a release above its pre-releases, then the
// pre-release identifiers one by one (numeric below alphanumeric).
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace vellora::updater
