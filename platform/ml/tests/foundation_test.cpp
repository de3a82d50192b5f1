/*
 * Checks the text handling and number wrapping that the model layer builds on. The first test
 * feeds malformed UTF-8 through a file URL and reads the path back, the second round-trips
 * integers, and the rest compare error text character by character. The expected strings fix the
 * exact format, so a change to wording, field order or escaping shows up here.
 */
#include "platform/ml/foundation.h"

#include <gtest/gtest.h>

#include "platform/ml/ns_error.h"

namespace vellora::ns {
namespace {

TEST(FileUrl, ReplacesEveryInvalidSequenceWithOneReplacementCharacter) {
  struct Case {
    std::string path;
    std::string expected;
  };
  // A sequence cut short after a valid start, such as E2 82, counts as one error and gives one
  // replacement character. Where the second byte already rules the sequence out, as in ED A0 80,
  // each byte is replaced on its own, giving three. The literals with "b" are split because b is a
  // hex digit and would otherwise be read as part of \xFF.
  const Case cases[] = {
      {"/models/eng1/Encoder.mlmodelc", "/models/eng1/Encoder.mlmodelc"},
      {"/m\xC3\xA9/x", "/m\xC3\xA9/x"},  // é kept
      {"/a\xFF"
       "b",
       "/a\xEF\xBF\xBD"
       "b"},                                                       // stray byte
      {"/a\xE2\x82", "/a\xEF\xBF\xBD"},                            // truncated at the end
      {"/a\xE2\x82x", "/a\xEF\xBF\xBDx"},                          // truncated, then ASCII
      {"/\xC0\xAF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two bytes, two
      {"/\xED\xA0\x80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"/\xF0\x9F\x98\x80", "/\xF0\x9F\x98\x80"},                  // four-byte character
      {"/\xF4\x90\x80\x80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Url::file_url_with_path(c.path).path(), c.expected) << c.path;
  }
}

TEST(Numbers, KeepTheirIntegerValues) {
  const NumberArray shape = numbers({1, -2, 401});
  ASSERT_EQ(shape.size(), 3u);
  EXPECT_EQ(shape[0].integer_value(), 1);
  EXPECT_EQ(shape[1].integer_value(), -2);
  EXPECT_EQ(shape[2].integer_value(), 401);
}

TEST(NsError, DescriptionIsOneLineWithEveryField) {
  const Error error = Error::with_description("com.apple.CoreML", 3, "No model at \"x\".");
  EXPECT_EQ(error.description(),
            "NSError { code: 3, localizedDescription: \"No model at \\\"x\\\".\", "
            "domain: \"com.apple.CoreML\", "
            "userInfo: {\"NSLocalizedDescription\": \"No model at \\\"x\\\".\"}, .. }");
}

TEST(NsError, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quote_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_text("line\nnext\r\ttab"), "\"line\\nnext\\r\\ttab\"");
  // The explicit length of 5 keeps the embedded null and the x after it; built from the bare
  // literal, the string would end at "nul".
  EXPECT_EQ(quote_text(std::string("nul\0x", 5)), "\"nul\\0x\"");
  EXPECT_EQ(quote_text("\x1b[1m\x7f"), "\"\\u{1b}[1m\\u{7f}\"");
  // C2 85 encodes a control character and is escaped, while C3 A9 is a printable letter and passes
  // through as its two bytes.
  EXPECT_EQ(quote_text("c1:\xC2\x85 e:\xC3\xA9"), "\"c1:\\u{85} e:\xC3\xA9\"");
  // Newlines sit in the domain and the key, and the domain's also reaches the fallback message, so
  // a missed escape in either place would split the line.
  const Error error("d\n", -7, {{"k\n", "v\t"}});
  EXPECT_EQ(error.description().find('\n'), std::string::npos);
  EXPECT_EQ(error.description(),
            "NSError { code: -7, localizedDescription: \"The operation couldn\u2019t be "
            "completed. (d\\n error -7.)\", domain: \"d\\n\", userInfo: {\"k\\n\": \"v\\t\"}, .. "
            "}");
}

TEST(NsError, LocalizedDescriptionFallsBackToDomainAndCode) {
  // With no user info given, the dictionary is empty, which exercises the fallback sentence and
  // the bare {} in the full description.
  const Error error("SomeDomain", 12);
  EXPECT_EQ(error.localized_description(),
            "The operation couldn\u2019t be completed. (SomeDomain error 12.)");
  EXPECT_EQ(error.description(),
            "NSError { code: 12, localizedDescription: \"The operation couldn\u2019t be "
            "completed. (SomeDomain error 12.)\", domain: \"SomeDomain\", userInfo: {}, .. }");
}

}  // namespace
}  // namespace vellora::ns
