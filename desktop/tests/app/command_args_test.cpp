/*
 * Checks how typed readers take named values out of a call's JSON arguments, and the exact
 * sentences they give when a value is absent or of the wrong kind. Each reader test builds an
 * Invocation, passes it to a reader and compares either the value or the error message. The last
 * test is separate and covers the one-shot rule of Responder.
 */
#include "app/command_args.h"

#include <gtest/gtest.h>

#include "platform/json/reader.h"

namespace vellora::app {
namespace {

// Sets only the command name and the arguments, which is what the readers need: the name appears
// in their error sentences.
Invocation call_with(std::string command, std::string_view args_json) {
  Invocation call;
  call.command = std::move(command);
  auto parsed = json::parse(args_json);
  EXPECT_TRUE(parsed) << args_json;
  call.args = std::move(parsed).value();
  return call;
}

TEST(CommandArgs, ReadsEachKindOfArgument) {
  // 4294967295 is the largest u32, and 1.25e3 shows that exponent notation reads as 1250.
  auto call = call_with("x", R"({"id":"a-1","offset":4294967295,"at":40,"nowMs":1.25e3})");
  EXPECT_EQ(read_text_arg(call, "id").value(), "a-1");
  EXPECT_EQ(read_u32_arg(call, "offset").value(), 4294967295u);
  EXPECT_EQ(read_f32_arg(call, "at").value(), 40.0f);
  EXPECT_EQ(read_f64_arg(call, "nowMs").value(), 1250.0);
}

TEST(CommandArgs, FloatArgumentsTakeTheNearestSingle) {
  auto call = call_with("x", R"({"a":0.1,"b":-3})");
  // 0.1 has no exact binary form, so the value must equal the literal 0.1f, already rounded to
  // single precision. The integer -3 is accepted as a float too.
  EXPECT_EQ(read_f32_arg(call, "a").value(), 0.1f);
  EXPECT_EQ(read_f32_arg(call, "b").value(), -3.0f);
}

struct ErrorCase {
  std::string args;
  std::string key;
  std::string kind;  // "text", "u32", "f32"
  std::string message;
};

class CommandArgErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CommandArgErrors, UseTheFrameworkWording) {
  const auto& c = GetParam();
  auto call = call_with("voice_listen", c.args);
  // Stays empty for an unknown kind, so a mistyped case fails the comparison instead of passing
  // unnoticed.
  std::string message;
  if (c.kind == "text") message = read_text_arg(call, c.key).error().message;
  if (c.kind == "u32") message = read_u32_arg(call, c.key).error().message;
  if (c.kind == "f32") message = read_f32_arg(call, c.key).error().message;
  EXPECT_EQ(message, c.message);
}

// A number of the right kind but out of range gives "invalid value": -1, or 4294967296, one past
// the largest u32. A value of another kind gives "invalid type": 2.5, null or a string.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandArgErrors,
    ::testing::Values(
        ErrorCase{"{}", "offset", "u32",
                  "invalid args `offset` for command `voice_listen`: command voice_listen missing "
                  "required key offset"},
        ErrorCase{R"({"offset":-1})", "offset", "u32",
                  "invalid args `offset` for command `voice_listen`: invalid value: integer `-1`, "
                  "expected u32"},
        ErrorCase{R"({"offset":2.5})", "offset", "u32",
                  "invalid args `offset` for command `voice_listen`: invalid type: floating point "
                  "`2.5`, expected u32"},
        ErrorCase{R"({"offset":4294967296})", "offset", "u32",
                  "invalid args `offset` for command `voice_listen`: invalid value: integer "
                  "`4294967296`, expected u32"},
        ErrorCase{R"({"id":null})", "id", "text",
                  "invalid args `id` for command `voice_listen`: invalid type: null, expected a "
                  "string"},
        ErrorCase{R"({"at":"40"})", "at", "f32",
                  "invalid args `at` for command `voice_listen`: invalid type: string \"40\", "
                  "expected f32"},
        // Arguments that are not an object have no keys at all.
        ErrorCase{"[1]", "offset", "u32",
                  "invalid args `offset` for command `voice_listen`: command voice_listen missing "
                  "required key offset"}));

TEST(CommandArgs, RawBytesHaveNoKeys) {
  Invocation call;
  call.command = "script";
  // Bytes instead of JSON get a sentence of their own, not the one for a missing key.
  call.args = RawPayload{{1, 2, 3}};
  EXPECT_EQ(read_text_arg(call, "id").error().message,
            "invalid args `id` for command `script`: command script expected a value for key id "
            "but the IPC call used a bytes payload");
}

TEST(Responder, AnswersOnce) {
  std::vector<Answer> answers;
  Responder responder([&](Answer a) { answers.push_back(std::move(a)); });
  EXPECT_FALSE(responder.answered());
  responder.reject_with("He said \"no\"");
  // Comes after the rejection and must be dropped, leaving the first answer in place.
  responder.resolve("null");
  EXPECT_TRUE(responder.answered());
  ASSERT_EQ(answers.size(), 1u);
  // The plain sentence has become a JSON string, with its inner quotes escaped.
  EXPECT_EQ(answers[0], (Answer{false, R"("He said \"no\"")"}));
}

}  // namespace
}  // namespace vellora::app
