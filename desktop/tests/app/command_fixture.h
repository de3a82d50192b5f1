// A started application over the recording handle, with a temporary data
// folder, and a way to call commands with JSON in and JSON out.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands.h"
#include "app/setup.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "recording_app_handle.h"
#include "state/app_state.h"
#include "temp_dir.h"

namespace vellora::app::testing {

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app->data_folder = dir.path() / "data";
    app->config_folder = dir.path() / "config";
    ASSERT_TRUE(setup_app(*app).has_value());
    app->clear_journal();
  }

  // Calls `command` from the window `label`; the answer is also written into
  // the journal as "answer ok <json>" or "answer error <json>".
  Answer call(std::string command, std::string_view args_json = "{}",
              std::optional<std::string> label = std::string("main")) {
    Invocation invocation;
    invocation.command = std::move(command);
    auto parsed = json::parse(args_json);
    EXPECT_TRUE(parsed) << args_json;
    invocation.args = std::move(parsed).value();
    invocation.window_label = std::move(label);
    std::optional<Answer> answer;
    invocation.responder = Responder([&](Answer a) {
      app->record(std::string(a.ok ? "answer ok " : "answer error ") + a.json);
      answer = std::move(a);
    });
    EXPECT_TRUE(dispatch_invoke(*app, invocation)) << invocation.command;
    EXPECT_TRUE(answer.has_value()) << invocation.command << " did not answer";
    return answer.value_or(Answer{false, "<no answer>"});
  }

  static Answer error(std::string_view sentence) { return {false, json::quote(sentence)}; }
  static Answer ok(std::string json) { return {true, std::move(json)}; }

  // A member of an answered JSON object.
  static json::Value member(const Answer& answer, std::string_view key) {
    auto parsed = json::parse(answer.json);
    EXPECT_TRUE(parsed) << answer.json;
    if (!parsed) return {};
    const json::Value* found = parsed->find(key);
    EXPECT_NE(found, nullptr) << key << " in " << answer.json;
    return found ? *found : json::Value();
  }

  AppState& state() { return *app->state(); }
  const AppPaths& paths() { return *state().paths; }

  TempDir dir;
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
};

}  // namespace vellora::app::testing
