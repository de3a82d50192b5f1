#include "asr/detokenise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellora {
namespace {

const std::string kMark = "\xE2\x96\x81";  // U+2581

TEST(Detokenise, Table) {
  const std::vector<std::string> vocab = {
      kMark + "the",         // 0
      kMark + "cat",         // 1
      "s",                   // 2
      kMark + kMark + "on",  // 3: two marks in a row
      "",                    // 4
      "\xC2\xA0"
      "mat\t",        // 5: no-break space and a tab are white space
      "caf\xC3\xA9",  // 6: non-ASCII letters stay
      kMark,          // 7
  };
  struct Case {
    std::vector<std::uint64_t> tokens;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{0, 1, 2}, "the cats"},
      {{0, 3}, "the on"},
      {{7, 7, 0, 7}, "the"},
      {{4, 4}, ""},
      {{1, 5, 6}, "cat mat caf\xC3\xA9"},
      {{0, 8, 99, UINT64_MAX, 1}, "the cat"},  // ids past the vocabulary add nothing
      {{2, 2}, "ss"},
  };
  for (const Case& c : cases) EXPECT_EQ(detokenise(c.tokens, vocab), c.expected);
}

}  // namespace
}  // namespace vellora
