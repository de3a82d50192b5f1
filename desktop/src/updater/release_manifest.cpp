/*
 * Turns the manifest's JSON text into a ReleaseManifest in two passes. The record reader first
 * hands each known field to a callback by its index, which stores the text or walks the platform
 * map. Once reading is done, the required fields, the version's syntax and the date's format are
 * checked. JSON errors travel up through the callbacks and are wrapped as an UpdateError at the
 * end, so a caller gets either a fully checked manifest or one message.
 */
#include "updater/release_manifest.h"

#include <array>

#include "base/excerpt.h"
#include "platform/json/json.h"
#include "updater/semver.h"

namespace vellora::updater {
namespace {

// The order is part of the parser: its switch takes 0 as version, 1 as notes, 2 as pub_date and
// whatever is left as platforms. A field added here needs its own case there.
constexpr std::array<std::string_view, 4> kManifestFields = {"version", "notes", "pub_date",
                                                             "platforms"};
constexpr std::array<std::string_view, 2> kPlatformFields = {"url", "signature"};

UpdateError manifest_error(const json::Error& error) {
  return UpdateError{"the release manifest is invalid: " + error.text()};
}

// An optional text: a string, or null for none.
Result<void, json::Error> read_optional_text(const json::Value& value, std::string& out) {
  // Null leaves `out` as it was, which is empty for a freshly made manifest, so null and absent
  // read the same.
  if (value.is_null()) return {};
  auto text = TRY(json::read_string(value));
  out = std::move(text);
  return {};
}

// Reads exactly `count` digits from `at`, refusing a range that runs past the end. On failure
// `value` may hold a partial number, so use it only after true.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool is_rfc3339(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The length test must precede the indexing: 19 characters of date and time plus at least one of
  // zone make 20, so text[19] below exists too.
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return false;
  }
  (void)year;
  // Second 60 is let through for leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  size_t at = 19;
  if (text[at] == '.') {
    // A dot needs at least one digit after it: "10:00:00.5Z" passes, "10:00:00.Z" does not.
    size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return false;
  }
  std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") return true;
  int offset_hour, offset_minute;
  // The zone must be the whole rest of the text, so anything trailing is refused. Testing for six
  // characters first keeps the indexing in range.
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
         digits(zone, 1, 2, offset_hour) && zone[3] == ':' && digits(zone, 4, 2, offset_minute) &&
         offset_hour <= 23 && offset_minute <= 59;
}

Result<ReleaseManifest, UpdateError> parse_release_manifest(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return manifest_error(parsed.error());

  ReleaseManifest manifest;
  bool has_version = false;
  bool has_platforms = false;
  const json::RecordShape shape{"ReleaseManifest", kManifestFields, false};
  auto read = json::read_record(
      *parsed, shape, [&](size_t field, const json::Value& value) -> Result<void, json::Error> {
        switch (field) {
          case 0: {
            auto version = TRY(json::read_string(value));
            manifest.version = std::move(version);
            has_version = true;
            return {};
          }
          case 1: return read_optional_text(value, manifest.notes);
          case 2: return read_optional_text(value, manifest.pub_date);
          default: break;
        }
        if (!value.is_object()) return json::invalid_type(value, "a map");
        has_platforms = true;
        for (const json::Member& member : value.as_object()) {
          PlatformRelease release;
          const json::RecordShape platform{"PlatformRelease", kPlatformFields, true};
          auto entry = json::read_record(
              member.value, platform,
              [&](size_t index, const json::Value& item) -> Result<void, json::Error> {
                auto text_value = TRY(json::read_string(item));
                (index == 0 ? release.url : release.signature) = std::move(text_value);
                return {};
              });
          if (!entry) return entry;
          // A platform key met again replaces the earlier entry.
          manifest.platforms.insert_or_assign(member.key, std::move(release));
        }
        return {};
      });
  if (!read) return manifest_error(read.error());
  if (!has_version) return UpdateError{"the release manifest has no version"};
  if (!has_platforms) return UpdateError{"the release manifest has no platforms"};
  // The syntax is only checked here; the version stays as written, with a leading "v" if it had
  // one.
  if (!parse_semver(manifest.version)) {
    return UpdateError{"the release manifest's version " + json::quote(excerpt(manifest.version)) +
                       " is not a semantic version"};
  }
  if (!manifest.pub_date.empty() && !is_rfc3339(manifest.pub_date)) {
    return UpdateError{"the release manifest's pub_date is not an RFC 3339 time"};
  }
  return manifest;
}

}  // namespace vellora::updater
