/*
 * Checks how an AppError becomes the sentence shown to the user, the record written to the log and
 * the JSON string given back for a command. The first test runs a table through user_message under
 * a log capture, so sentence and record are checked by the same call. The others compare
 * user_message with fmt_app_error and check the quoting of to_invoke_error.
 */
#include "state/user_message.h"

#include <gtest/gtest.h>

#include "log/log.h"

namespace vellora {
namespace {

using log::Record;

struct MessageCase {
  AppError error;
  std::string message;
  // An empty list is a check too: the case then fails if user_message logs anything.
  std::vector<Record> records;
};

TEST(UserMessageTest, SentenceAndLogRecordPerVariant) {
  const auto error_record = [](std::string text) {
    return Record{spdlog::level::err, "vellora_desktop::state", std::move(text)};
  };
  const MessageCase cases[] = {
      {AppError::not_found("0a-1"), "That script no longer exists.", {}},
      {AppError::nothing_to_import(), "There's no text to import.", {}},
      {AppError::speech("Speech recognition failed: no session"),
       "Voice tracking isn't available.",
       {error_record("speech: Speech recognition failed: no session")}},
      {AppError::io("Permission denied (os error 13)"),
       "Something went wrong.",
       {error_record("error: Permission denied (os error 13)")}},
      {AppError::invalid("bad script id: ../etc"),
       "Something went wrong.",
       {error_record("error: bad script id: ../etc")}},
  };
  for (const auto& c : cases) {
    log::LogCapture capture;
    EXPECT_EQ(user_message(c.error), c.message) << debug_app_error(c.error);
    EXPECT_EQ(capture.records(), c.records) << debug_app_error(c.error);
  }
}

TEST(UserMessageTest, MissingScriptReadsTheSameAsDisplayText) {
  const AppError error = AppError::not_found("abc");
  EXPECT_EQ(fmt_app_error(error), "That script no longer exists.");
  EXPECT_EQ(user_message(error), fmt_app_error(error));
}

TEST(UserMessageTest, CommandErrorIsTheBareSentenceAsAJsonString) {
  EXPECT_EQ(to_invoke_error("Something went wrong."), "\"Something went wrong.\"");
  EXPECT_EQ(to_invoke_error("There's no text to import."), "\"There's no text to import.\"");
  EXPECT_EQ(to_invoke_error("say \"hi\"\\"), R"("say \"hi\"\\")");
}

}  // namespace
}  // namespace vellora
