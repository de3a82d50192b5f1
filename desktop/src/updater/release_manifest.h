// The release manifest at the update endpoint:
//
//   {"version": "0.2.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// "version" is a semantic version, a leading "v" accepted; "notes" and
// "pub_date" (RFC 3339) are optional; every platform entry needs both "url"
// and "signature".
//
// Thread safety: pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/update_error.h"

namespace vellora::updater {

struct PlatformRelease {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct ReleaseManifest {
  std::string version;   // as written
  std::string notes;     // empty when absent
  std::string pub_date;  // empty when absent
  std::map<std::string, PlatformRelease> platforms;
};

Result<ReleaseManifest, UpdateError> parse_release_manifest(std::string_view text);

// "2026-12-01T10:00:00Z", "2026-12-01T10:00:00.5+01:00", ...
bool is_rfc3339(std::string_view text);

}  // namespace vellora::updater
