/*
 * Checks the reading and ordering of semantic versions, which decide whether a release is newer.
 * parse_semver yields parts or nothing, and compare_semver ranks two parsed versions.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace vellora::updater {
namespace {

TEST(SemVer, ReadsVersionsWithAndWithoutPrefix) {
  auto plain = parse_semver("1.2.3");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->major, 1u);
  EXPECT_EQ(plain->minor, 2u);
  EXPECT_EQ(plain->patch, 3u);
  auto full = parse_semver("v0.2.0-beta.1+build.7");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->minor, 2u);
  // The prerelease is split at its dots because its parts are ranked one by one; the build text
  // stays whole.
  EXPECT_EQ(full->prerelease, (std::vector<std::string>{"beta", "1"}));
  EXPECT_EQ(full->build, "build.7");
}

TEST(SemVer, RefusesMalformedVersions) {
  // A small "v" is allowed once, a capital one not at all. The twenty nines exceed 64 bits and
  // must be refused, not wrapped round.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-a..b",
                           "1.2.3-01", "1.2.3+", "V1.2.3", "vv1.2.3", " 1.2.3", "1.2.3 ", "1.-2.3",
                           "1.2.x", "99999999999999999999.0.0", "1.2.3-a_b"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks strictly above the one before it.
  const char* ascending[] = {"0.1.1",      "0.1.2-alpha",  "0.1.2-alpha.1", "0.1.2-alpha.beta",
                             "0.1.2-beta", "0.1.2-beta.2", "0.1.2-beta.11", "0.1.2-rc.1",
                             "0.1.2",      "0.1.10",       "0.2.0",         "1.0.0"};
  for (size_t i = 1; i < std::size(ascending); ++i) {
    auto lower = parse_semver(ascending[i - 1]);
    auto higher = parse_semver(ascending[i]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    // Both directions are compared, so a result that ignores the order of its arguments fails.
    EXPECT_EQ(compare_semver(*higher, *lower), std::strong_ordering::greater) << ascending[i];
    EXPECT_EQ(compare_semver(*lower, *higher), std::strong_ordering::less) << ascending[i];
  }
}

TEST(SemVer, IgnoresBuildMetadataAndPrefix) {
  EXPECT_EQ(compare_semver(*parse_semver("v0.1.2+abc"), *parse_semver("0.1.2")),
            std::strong_ordering::equal);
}

}  // namespace
}  // namespace vellora::updater
