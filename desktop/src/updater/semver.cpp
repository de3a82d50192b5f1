/*
 * Parses a version by cutting pieces off its ends: the leading "v", the build part, then the
 * pre-release, until three plain numbers must remain. Comparison walks the parsed fields in order
 * of weight and stops at the first difference. It relies on the parser having refused numeric
 * identifiers with leading zeros, since it compares those as text.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace vellora::updater {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<uint64_t> parse_number(std::string_view text) {
  // "0" passes but "01" does not; a number too large for 64 bits is caught by from_chars below.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    // At the last part `at` is npos, and the huge count makes substr run to the end. Empty parts
    // are kept: "a..b" gives three and "" gives one, so callers can refuse them.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  SemVer version;
  // The build part goes first because it may hold hyphens: "1.0.0+a-b" has no pre-release.
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (std::string_view id : split(build, '.')) {
      if (!is_identifier(id)) return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      // "rc.01" is refused, while "rc.01a" passes because its last identifier is not a number.
      if (!is_identifier(id) || (is_digits(id) && !parse_number(id))) return std::nullopt;
      version.prerelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  std::vector<std::string_view> core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = parse_number(core[0]);
  auto minor = parse_number(core[1]);
  auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.prerelease.empty() != b.prerelease.empty()) {
    // A release ranks above any of its pre-releases.
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (size_t i = 0; i < common; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool x_numeric = is_digits(x);
    bool y_numeric = is_digits(y);
    if (x_numeric && y_numeric) {
      // Numbers without leading zeros: the longer one is larger.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      // At equal length, text order is number order; "9" against "10" was already settled by
      // length.
      if (auto c = x <=> y; c != 0) return c;
    } else if (x_numeric != y_numeric) {
      return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // With all shared identifiers equal, the longer list wins: "1.0.0-rc" is below "1.0.0-rc.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace vellora::updater
