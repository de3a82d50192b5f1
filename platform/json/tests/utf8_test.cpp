#include "platform/json/utf8.h"

#include <gtest/gtest.h>

namespace vellora::json {
namespace {

TEST(Utf8Test, ValidatesAndReplaces) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", true, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false, "a" + r + "b"},
      {"\xC3", false, r},
      {"\xE2\x82", false, r},  // truncated sequence: one replacement
      {"\xE2\x82x", false, r + "x"},
      {"\xED\xA0\x80", false, r + r + r},  // surrogate: each byte replaced
      {"\xC0\xAF", false, r + r},          // overlong
      {"\xF4\x90\x80\x80", false, r + r + r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Utf8Test, LongAsciiRunsAroundABadOrMultiByteSequenceAtEveryOffset) {
  for (size_t at = 0; at < 40; ++at) {
    std::string bad(40, 'a');
    bad.insert(at, "\xFF");
    EXPECT_FALSE(is_valid_utf8(bad)) << at;
    std::string truncated(at, 'a');
    truncated += "\xE2\x82";
    EXPECT_FALSE(is_valid_utf8(truncated)) << at;
    std::string good(40, 'a');
    good.insert(at, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(is_valid_utf8(good)) << at;
    std::string two(40, 'a');
    two.insert(at, "\xC3\xA9");
    EXPECT_TRUE(is_valid_utf8(two)) << at;
    std::string lone_lead(at, 'a');
    lone_lead += "\xC3";
    EXPECT_FALSE(is_valid_utf8(lone_lead)) << at;
    EXPECT_FALSE(is_valid_utf8(lone_lead + "a")) << at;
  }
}

}  // namespace
}  // namespace vellora::json
