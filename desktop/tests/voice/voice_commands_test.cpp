// The five voice commands through the command surface, and the overlay's
// close while listening, over the recording application handle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "command_fixture.h"
#include "log/log.h"
#include "pulse_server.h"
#include "state/script_library.h"

namespace vellora::app {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Runs the voice commands as a page would: each test sends a command name with JSON arguments to
// the application and compares the answer, the events and, for the overlay's close, the order of
// the journal. The set-up puts a working speech model where the bundle keeps its own, so a
// preparation builds a real recogniser. A test adds a script, prepares it, and only then can
// listen or raise the generation by seeking. Every test ends with a pause, so no run outlives it.
class VoiceCommands : public testing::CommandTest {
 protected:
  void SetUp() override {
    // The bundle's speech-model folder is the tone model.
    app->resource_folder = dir.path() / "resources";
    // The parent folder has to exist first, or making the link below throws.
    fs::create_directories(app->resource_folder / "models");
    fs::create_directory_symlink(fs::path(VELLORA_TEST_MODELS) / "tone",
                                 app->resource_folder / "models" / "eng1");
    CommandTest::SetUp();
  }
  void TearDown() override { call("voice_pause"); }

  std::string add_script(std::string body) {
    auto created = new_script(paths());
    EXPECT_TRUE(created.has_value());
    EXPECT_TRUE(update_script(paths(), created->id, "Talk", std::move(body)).has_value());
    return created->id;
  }

  // voice_prepare answers from its task, once the preparation has ended.
  Answer prepare(std::string_view args_json) {
    Invocation invocation;
    invocation.command = "voice_prepare";
    // The parsed value is taken without a check, so `args_json` must be valid JSON.
    invocation.args = *json::parse(args_json);
    invocation.window_label = "overlay";
    std::optional<Answer> answer;
    // The responder writes to a local by reference, so the task has to run before this method
    // returns; `run_tasks` below sees to that.
    invocation.responder = Responder([&](Answer a) { answer = std::move(a); });
    EXPECT_TRUE(dispatch_invoke(*app, invocation));
    EXPECT_FALSE(answer.has_value()) << "answered before its task ran";
    app->run_tasks();
    EXPECT_TRUE(answer.has_value()) << "voice_prepare did not answer";
    // A missing answer becomes a failed one, so the caller's comparison fails instead of throwing.
    return answer.value_or(Answer{false, "<no answer>"});
  }
};

TEST_F(VoiceCommands, StatusIsIdleAtStart) {
  EXPECT_EQ(call("voice_status"), ok(R"({"state":"idle"})"));
}

TEST_F(VoiceCommands, PrepareAnswersFromItsTaskAndPublishes) {
  const std::string id = add_script("Hello world.");
  EXPECT_EQ(prepare(R"({"scriptId":")" + id + R"("})"), ok("null"));
  EXPECT_EQ(app->events_named("voice"),
            (std::vector<testing::SentEvent>{{"*", "voice", R"({"state":"loading"})"},
                                             {"*", "voice", R"({"state":"ready"})"}}));
  EXPECT_EQ(call("voice_status"), ok(R"({"state":"ready"})"));

  // A well-formed id that no script has. It is refused before "loading" goes out, which is why the
  // event count at the end is still 2.
  EXPECT_EQ(prepare(R"({"scriptId":"0b7b8e1c-53a5-4a4e-9d53-1f9b1d1c0a11"})"),
            error("That script no longer exists."));
  EXPECT_EQ(prepare("{}"),
            error("invalid args `scriptId` for command `voice_prepare`: command voice_prepare "
                  "missing required key scriptId"));
  EXPECT_EQ(app->events_named("voice").size(), 2u);
}

// Nothing is prepared here, so an accepted seek would answer ok with 0, and an accepted listen
// would fail with another message. The failures seen therefore come from reading the arguments.
TEST_F(VoiceCommands, ArgumentErrorsComeBeforeAnythingElse) {
  const Answer negative = call("voice_listen", R"({"offset":-1})");
  EXPECT_FALSE(negative.ok);
  EXPECT_TRUE(negative.json.starts_with("\"invalid args `offset` for command `voice_listen`: "))
      << negative.json;
  EXPECT_FALSE(call("voice_listen", R"({"offset":2.5})").ok);
  EXPECT_FALSE(call("voice_seek", R"({"offset":"3"})").ok);
  EXPECT_EQ(state().generation.load(), 0u);
}

TEST_F(VoiceCommands, ListenWithoutARecogniserFailsAndSeekKeepsTheGeneration) {
  EXPECT_EQ(call("voice_listen", R"({"offset":0})"), error("Voice tracking isn't available."));
  // Without a tracker a seek gives back the current generation, 0, and does not raise it.
  EXPECT_EQ(call("voice_seek", R"({"offset":4})"), ok("0"));
  EXPECT_EQ(call("voice_pause"), ok("null"));
  EXPECT_TRUE(app->events().empty());

  const std::string id = add_script("Hello world.");
  ASSERT_EQ(prepare(R"({"scriptId":")" + id + R"("})"), ok("null"));
  // Offset 6 is "world". Going back to 0 counts as a seek too, so the generation rises to 2.
  EXPECT_EQ(call("voice_seek", R"({"offset":6})"), ok("1"));
  EXPECT_EQ(call("voice_seek", R"({"offset":0})"), ok("2"));
}

// Closing the overlay while listening: the window hides, the thread ends,
// "ready" goes out, then "float" with null; the answer comes last.
TEST_F(VoiceCommands, ClosingTheOverlayWhileListeningStopsTheRun) {
  vellora::testing::PulseServer server;
  ASSERT_TRUE(server.ready()) << "the test's PulseAudio server did not start";
  const std::string id = add_script("Hello world.");
  ASSERT_EQ(prepare(R"({"scriptId":")" + id + R"("})"), ok("null"));
  ASSERT_EQ(call("overlay_open", R"({"scriptId":")" + id + R"("})"), ok("null"));
  // Must exist before the run starts, or the thread's "microphone " record could be missed.
  log::LogCapture logs;
  EXPECT_EQ(call("voice_listen", R"({"offset":0})"), ok("1"));
  EXPECT_EQ(call("voice_status"), ok(R"({"state":"listening"})"));
  // Let the thread open the microphone and run a few passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Drops what preparing, opening and listening left, so the comparison below covers the close
  // alone.
  app->clear_journal();

  EXPECT_EQ(call("overlay_close"), ok("null"));
  EXPECT_EQ(app->journal(), (Lines{"hide overlay", R"(emit_all voice {"state":"ready"})",
                                   "emit_all float null", "answer ok null"}));
  EXPECT_EQ(call("voice_status"), ok(R"({"state":"ready"})"));
  // Shows that the run really had a microphone, so the close ended a working run.
  bool opened = false;
  for (const log::Record& r : logs.records()) opened |= r.text.starts_with("microphone ");
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace vellora::app
