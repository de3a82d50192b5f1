/*
 * Feeds JSON texts to parse_release_manifest and checks the fields it returns or the error it
 * reports. Valid texts show which fields may be missing and that values are kept as written;
 * malformed ones show what is refused before any field is used. The time check behind pub_date is
 * also tested on its own through is_rfc3339.
 */
#include "updater/release_manifest.h"

#include <gtest/gtest.h>

namespace vellora::updater {
namespace {

TEST(ReleaseManifest, ReadsTheDesktopUpdaterForm) {
  // The two platforms list their fields in opposite order and "extra" is an unknown field; neither
  // may matter. The version keeps its "v", as the reader hands it on unchanged.
  auto manifest = parse_release_manifest(R"({
    "version": "v0.2.0", "notes": "Faster start", "pub_date": "2026-12-01T10:00:00.5+01:00",
    "platforms": {
      "linux-x86_64": {"url": "https://example.org/v.tar.gz", "signature": "c2ln"},
      "darwin-aarch64": {"signature": "b3RoZXI=", "url": "https://example.org/v.app.tar.gz"}
    },
    "extra": [1, 2]
  })");
  ASSERT_TRUE(manifest) << manifest.error().text();
  EXPECT_EQ(manifest->version, "v0.2.0");
  EXPECT_EQ(manifest->notes, "Faster start");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00.5+01:00");
  ASSERT_EQ(manifest->platforms.size(), 2u);
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://example.org/v.tar.gz");
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").signature, "c2ln");
}

// notes is null and pub_date is absent; both end as an empty string, so callers can't tell the two
// apart.
TEST(ReleaseManifest, OptionalFieldsMayBeAbsentOrNull) {
  auto manifest = parse_release_manifest(R"({"version":"1.0.0","notes":null,"platforms":{}})");
  ASSERT_TRUE(manifest) << manifest.error().text();
  EXPECT_EQ(manifest->notes, "");
  EXPECT_EQ(manifest->pub_date, "");
}

TEST(ReleaseManifest, RefusesMalformedManifests) {
  struct Case {
    const char* text;
    // nullptr means that the text must be refused but the wording is not checked.
    const char* error;
  };
  // "1.0" fails for want of a third number. A repeated "version" is refused instead of letting one
  // of the two win, and so is text after the closing brace.
  const Case cases[] = {
      {"not json", "the release manifest is invalid: "},
      {R"({"platforms":{}})", "the release manifest has no version"},
      {R"({"version":"1.0.0"})", "the release manifest has no platforms"},
      {R"({"version":"1.0","platforms":{}})",
       "the release manifest's version \"1.0\" is not a semantic version"},
      {R"({"version":2,"platforms":{}})",
       "the release manifest is invalid: invalid type: integer `2`, expected a string at line 1"},
      {R"({"version":"1.0.0","platforms":[]})", nullptr},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x"}}})", nullptr},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":1,"signature":"s"}}})", nullptr},
      {R"({"version":"1.0.0","version":"2.0.0","platforms":{}})", nullptr},
      {R"({"version":"1.0.0","pub_date":"yesterday","platforms":{}})",
       "the release manifest's pub_date is not an RFC 3339 time"},
      {R"({"version":"1.0.0","platforms":{}} x)", nullptr},
      {"[]", nullptr},
  };
  for (const Case& c : cases) {
    auto manifest = parse_release_manifest(c.text);
    ASSERT_FALSE(manifest) << c.text;
    // Expected texts are prefixes: the reader's positions follow them.
    if (c.error) {
      EXPECT_TRUE(manifest.error().text().starts_with(c.error)) << manifest.error().text();
    }
  }
}

TEST(ReleaseManifest, ChecksRfc3339Times) {
  // Small "t" and "z", a blank in place of the "T" and a leap second (23:59:60) are all accepted.
  for (const char* good : {"2026-12-01T10:00:00Z", "2026-12-01t10:00:00z", "2026-12-01 10:00:00Z",
                           "2026-12-01T10:00:00.123456-05:30", "2026-06-30T23:59:60Z"}) {
    EXPECT_TRUE(is_rfc3339(good)) << good;
  }
  // Among these are month 13, hour 24, a fraction without digits, an offset without its colon, a
  // missing offset, a trailing blank and a two-digit year.
  for (const char* bad :
       {"", "2026-12-01", "2026-12-01T10:00:00", "2026-13-01T10:00:00Z", "2026-12-01T24:00:00Z",
        "2026-12-01T10:00:00.Z", "2026-12-01T10:00:00+0100", "2026-12-01T10:00:00Z ",
        "26-12-01T10:00:00Z"}) {
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace vellora::updater
