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

}  // namespace
}  // namespace vellora::json
