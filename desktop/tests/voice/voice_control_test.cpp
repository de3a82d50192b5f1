// Voice control over the tone speech model and fake microphones: preparing,
// listening runs, generations, pausing, seeking and the statuses the pages
// hear.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "fake_mics.h"
#include "log/log.h"
#include "platform/json/read.h"
#include "platform/json/reader.h"
#include "tone_audio.h"
#include "voice/listener.h"
#include "voice_fixture.h"

namespace vellora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives preparing, listening and seeking directly, with a real recogniser over a small tone model
// but fake microphones, and checks the returned values against the published statuses, the log and
// the shared state. Preparing stores a tracker in the voice control; listening takes that tracker,
// raises the generation and starts a thread that opens a microphone and sends positions; stopping
// joins the thread. Most cases therefore prepare first, then wait for the microphone to open
// before they play or stop. In this script "Hello" is word 6 at offset 27, and "is" is word 1 at
// offset 5.
constexpr const char* kToneScript = "This is a test of reading. Hello world, the quick brown fox.";
const std::string kLoading = R"({"state":"loading"})";
const std::string kReady = R"({"state":"ready"})";
const std::string kListening = R"({"state":"listening"})";

// Whole strings are compared, so key order and spacing count. An empty message still gets its key,
// while the states without a message leave the key out. A quote, a newline and a backslash must
// each come out escaped.
TEST(VoiceStatusJson, StateFirstAndMessageOnlyWhereItBelongs) {
  struct Case {
    VoiceStatus status;
    std::string json;
  };
  const Case cases[] = {
      {VoiceStatus::idle(), R"({"state":"idle"})"},
      {VoiceStatus::loading(), R"({"state":"loading"})"},
      {VoiceStatus::ready(), R"({"state":"ready"})"},
      {VoiceStatus::listening(), R"({"state":"listening"})"},
      {VoiceStatus::failed("Voice tracking isn't available."),
       R"({"state":"failed","message":"Voice tracking isn't available."})"},
      {VoiceStatus::mic_failed("No microphone found."),
       R"({"state":"mic_failed","message":"No microphone found."})"},
      {VoiceStatus::failed("say \"hi\"\n\\"), R"({"state":"failed","message":"say \"hi\"\n\\"})"},
      {VoiceStatus::failed(""), R"({"state":"failed","message":""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize_voice_status(c.status), c.json);
}

// The generation is the largest 32-bit unsigned value, which a signed conversion would print as
// -1.
TEST(PositionEventJson, KeysInOrderWithTheIdEscaped) {
  EXPECT_EQ(serialize_position_event({"a\"b", 6, 27, 4294967295u}),
            R"({"script_id":"a\"b","word":6,"offset":27,"generation":4294967295})");
}

class VoiceControlTest : public VoiceFixture {
 protected:
  // Prepares `id` and expects success.
  void prepare(std::shared_ptr<VoiceHost> host, const std::string& id) {
    // An ASSERT that fails here leaves only this helper, so the calling test goes on after it.
    auto prepared = prepare_voice(host, id);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
  }
  // Gives the tracker's address as a mark of identity: the tests compare it to tell a reused
  // tracker from a new one and never read through it. It is null while nothing is prepared.
  const void* prepared_tracker() {
    auto control = state->voice_control.lock();
    if (!control->prepared) return nullptr;
    return control->prepared->tracker.with_lock([](const Tracker& t) { return &t; });
  }
  std::string prepared_id() {
    auto control = state->voice_control.lock();
    return control->prepared ? control->prepared->script_id : std::string("<none>");
  }

  // The openers keep a pointer to this object and use it from the listening thread, so a run has
  // to end before it is destroyed.
  FakeMics mics;
};

TEST_F(VoiceControlTest, StartsIdle) {
  EXPECT_EQ(serialize_voice_status(voice_status(*state)), R"({"state":"idle"})");
  EXPECT_EQ(state->generation.load(), 0u);
}

// The same id with an unchanged body must be a complete no-op: no event, the same tracker, and a
// running listener left alone. The edited script in the next test is the opposite case.
TEST_F(VoiceControlTest, PreparingTheSameScriptAgainReusesTheRecogniser) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());
  log::LogCapture logs;
  prepare(host, id);
  EXPECT_THAT(voice_events(), ElementsAre(kLoading, kReady));
  bool logged = false;
  for (const log::Record& r : logs.records()) {
    // The load time differs from run to run, so only the text around the number is compared.
    logged |= r.target == "vellora_desktop::voice" &&
              r.text.starts_with("recogniser loaded for script " + id + " in ") &&
              r.text.ends_with(" ms");
  }
  EXPECT_TRUE(logged);
  const void* tracker = prepared_tracker();

  // A listening run goes on through the second preparation.
  ASSERT_TRUE(voice_listen(host, 0).has_value());
  ASSERT_TRUE(mics.wait_for_opens(1));
  sink->clear();
  prepare(host, id);
  EXPECT_THAT(sink->sent(), IsEmpty());
  EXPECT_EQ(prepared_tracker(), tracker);
  EXPECT_EQ(voice_status(*state), VoiceStatus::listening());
  EXPECT_TRUE(mics.host(0)->stream->alive);
}

// The id stays the same and only the body differs, so the stored body has to take part in the
// decision to reuse a recogniser.
TEST_F(VoiceControlTest, PreparingAnEditedScriptStopsListeningAndReloads) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());
  prepare(host, id);
  const void* first = prepared_tracker();
  ASSERT_TRUE(voice_listen(host, 0).has_value());
  ASSERT_TRUE(mics.wait_for_opens(1));

  edit_script(id, "Hello world.");
  sink->clear();
  prepare(host, id);
  // The old microphone is already closed when the preparation returns.
  EXPECT_FALSE(mics.host(0)->stream->alive);
  // The interrupted run adds no "ready" of its own; the pages hear only the new load.
  EXPECT_THAT(voice_events(), ElementsAre(kLoading, kReady));
  EXPECT_NE(prepared_tracker(), first);
  EXPECT_EQ(state->voice_control.lock()->prepared->body, "Hello world.");
  EXPECT_FALSE(state->voice_control.lock()->listener.has_value());
}

// Adding and then removing a script gives an id that was valid once. The lookup fails before the
// status changes, so it stays idle and "loading" is never sent.
TEST_F(VoiceControlTest, AScriptThatIsGoneFailsAndPublishesNothing) {
  const std::string id = add_script(kToneScript);
  ASSERT_TRUE(remove_script(*state->paths, id).has_value());
  auto prepared = prepare_voice(make_host(), id);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error(), "That script no longer exists.");
  EXPECT_THAT(sink->sent(), IsEmpty());
  EXPECT_EQ(voice_status(*state), VoiceStatus::idle());
}

// Here the build never gives a result, unlike a build that runs and fails. The caller still gets
// an error instead of waiting forever or seeing the exception, but no "failed" follows, so the
// status stays at "loading". The second case starts from the "loading" that the first one left.
TEST_F(VoiceControlTest, ALoadThatDeliversNoResultLeavesLoading) {
  const std::string id = add_script(kToneScript);
  auto host = make_host();
  struct Case {
    const char* name;
    std::function<void(std::function<void()>)> run_blocking;
  };
  const Case cases[] = {
      {"dropped unrun", [](std::function<void()>) {}},
      {"pool refuses", [](std::function<void()>) { throw std::runtime_error("no threads"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink->clear();
    host->run_blocking = c.run_blocking;
    auto prepared = prepare_voice(host, id);
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error(), "Voice tracking isn't available.");
    EXPECT_THAT(voice_events(), ElementsAre(kLoading));
    EXPECT_EQ(voice_status(*state), VoiceStatus::loading());
    EXPECT_FALSE(state->voice_control.lock()->prepared.has_value());
  }
}

TEST_F(VoiceControlTest, OverlappingPreparationsEachPublishAndTheLastToEndIsKept) {
  const std::string first = add_script(kToneScript);
  const std::string second = add_script("Hello world.");
  HeldPool pool;
  auto host = make_host();
  // Jobs are kept in the pool instead of being run, so the test chooses the order in which the
  // builds end.
  host->run_blocking = [&pool](std::function<void()> job) { pool.post(std::move(job)); };

  // A preparation blocks its caller until its job has run, so each needs its own thread. Waiting
  // for the first job before starting the second thread fixes the indexes: 0 is `first`, 1 is
  // `second`.
  std::thread a([&] { EXPECT_TRUE(prepare_voice(host, first).has_value()); });
  ASSERT_TRUE(pool.wait_for_jobs(1));
  std::thread b([&] { EXPECT_TRUE(prepare_voice(host, second).has_value()); });
  ASSERT_TRUE(pool.wait_for_jobs(2));
  // Both have announced their load and neither has ended, so one preparation does not wait for the
  // other.
  EXPECT_THAT(voice_events(), ElementsAre(kLoading, kLoading));

  pool.take(1)();  // the second build ends first
  b.join();
  EXPECT_EQ(prepared_id(), second);
  pool.take(0)();
  a.join();
  // The script asked for first replaces the one asked for later, because its build ended later.
  EXPECT_EQ(prepared_id(), first);
  EXPECT_THAT(voice_events(), ElementsAre(kLoading, kLoading, kReady, kReady));
  EXPECT_EQ(voice_status(*state), VoiceStatus::ready());
}

// A build that fails publishes "failed" and keeps the recogniser prepared
// before: the model folder is broken between two preparations.
TEST_F(VoiceControlTest, AFailedBuildPublishesFailedAndKeepsThePreviousRecogniser) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::string message;
  };
  // The two kinds of damage give different messages: a missing network file means tracking isn't
  // available, while a record that doesn't parse gives the general message.
  const Case cases[] = {
      {"missing network", [](const fs::path& m) { fs::remove(m / "joint.onnx"); },
       "Voice tracking isn't available."},
      {"malformed record",
       [](const fs::path& m) {
         fs::remove(m / "meta.json");
         // The temporary stream closes at the end of the statement, so the broken text is written
         // out before the next build reads it.
         std::ofstream(m / "meta.json") << "{";
       },
       "Something went wrong."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path model = dir.path() / "model";
    // Each case breaks its own copy, so the shared tone model stays whole. The copy that the
    // previous case damaged has to go first.
    fs::remove_all(model);
    fs::copy(kToneModel, model, fs::copy_options::recursive);
    make_state(model);
    sink->clear();
    const std::string kept = add_script(kToneScript);
    const std::string other = add_script("Hello world.");
    auto host = make_host(mics.opener());
    prepare(host, kept);

    c.damage(model);
    sink->clear();
    auto prepared = prepare_voice(host, other);
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error(), c.message);
    const std::string failed = serialize_voice_status(VoiceStatus::failed(c.message));
    EXPECT_THAT(voice_events(), ElementsAre(kLoading, failed));
    EXPECT_EQ(prepared_id(), kept);

    // The last status was "failed", yet listening works: it depends on the prepared tracker that
    // was kept, not on the status.
    auto generation = voice_listen(host, 0);
    ASSERT_TRUE(generation.has_value()) << generation.error();
    EXPECT_EQ(voice_status(*state), VoiceStatus::listening());
    // Ends this run before the next case replaces the state and the model folder.
    stop_listening(*state, *sink);
  }
}

// A refused listen leaves no trace: the generation stays at 0, no event goes out and no microphone
// is opened.
TEST_F(VoiceControlTest, ListeningBeforeAnyPreparationFails) {
  auto listened = voice_listen(make_host(mics.opener()), 5);
  ASSERT_FALSE(listened.has_value());
  EXPECT_EQ(listened.error(), "Voice tracking isn't available.");
  EXPECT_EQ(state->generation.load(), 0u);
  EXPECT_THAT(sink->sent(), IsEmpty());
  EXPECT_EQ(mics.opens(), 0u);
}

TEST_F(VoiceControlTest, GenerationsRiseWithEveryListenAndSeekThatFindsATracker) {
  auto host = make_host(mics.opener());
  EXPECT_EQ(voice_seek(*state, 3), 0u);
  EXPECT_EQ(state->generation.load(), 0u);

  const std::string id = add_script(kToneScript);
  prepare(host, id);
  sink->clear();
  EXPECT_EQ(voice_seek(*state, 27), 1u);  // "Hello"
  EXPECT_EQ(state->voice_control.lock()->prepared->tracker.position(), (WordPosition{6, 27}));
  EXPECT_THAT(sink->sent(), IsEmpty());  // a seek sends nothing
  // A listen sets the position as a seek does, so it takes the next generation, 2, after the
  // seek's 1.
  EXPECT_EQ(*voice_listen(host, 0), 2u);
  EXPECT_EQ(voice_seek(*state, 5), 3u);
  EXPECT_EQ(state->voice_control.lock()->prepared->tracker.position(), (WordPosition{1, 5}));
  EXPECT_EQ(voice_status(*state), VoiceStatus::listening());  // the run goes on

  stop_listening(*state, *sink);
  // The counter wraps: one past the largest 32-bit value is 0, and the seek after it gives 1.
  // Nothing may rely on a later generation being the larger number.
  state->generation = 4294967295u;
  EXPECT_EQ(*voice_listen(host, 0), 0u);
  EXPECT_EQ(voice_seek(*state, 0), 1u);
}

TEST_F(VoiceControlTest, TwoListensInARowStopTheFirstRunBeforeTheSecond) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());
  prepare(host, id);
  sink->clear();
  log::LogCapture logs;
  EXPECT_EQ(*voice_listen(host, 0), 1u);
  ASSERT_TRUE(mics.wait_for_opens(1));
  // The second listen ends the first run before it returns, so the check below needs no waiting.
  EXPECT_EQ(*voice_listen(host, 27), 2u);
  // The first run's microphone was closed before the second seek was logged.
  EXPECT_FALSE(mics.host(0)->stream->alive);
  ASSERT_TRUE(mics.wait_for_opens(2));
  // Noted by the fake just before it opened the second microphone, so this shows that the two were
  // never open together.
  EXPECT_TRUE(mics.earlier_closed_at_open(1));
  // Replacing a run publishes no "ready" between the two "listening" events.
  EXPECT_THAT(voice_events(), ElementsAre(kListening, kListening));

  std::vector<std::string> voice_lines;
  for (const log::Record& r : logs.records()) {
    if (r.target == "vellora_desktop::voice") voice_lines.push_back(r.text);
  }
  EXPECT_THAT(voice_lines, ElementsAre("listening", "seek to offset 0: word 0 (generation 1)",
                                       "listening", "seek to offset 27: word 6 (generation 2)"));
}

TEST_F(VoiceControlTest, PauseReturnsListeningToReadyAndLeavesOtherStatusesAlone) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());

  // Idle, nothing prepared.
  stop_listening(*state, *sink);
  EXPECT_THAT(sink->sent(), IsEmpty());
  EXPECT_EQ(voice_status(*state), VoiceStatus::idle());

  prepare(host, id);
  // The sink is not cleared again, so the last comparison in this test also shows that the pause
  // before the run sent nothing.
  sink->clear();
  stop_listening(*state, *sink);
  EXPECT_THAT(sink->sent(), IsEmpty());
  EXPECT_EQ(voice_status(*state), VoiceStatus::ready());

  ASSERT_TRUE(voice_listen(host, 0).has_value());
  ASSERT_TRUE(mics.wait_for_opens(1));
  // Starts only after the microphone is open, so that "paused" can be expected as the first
  // record.
  log::LogCapture logs;
  stop_listening(*state, *sink);
  EXPECT_FALSE(mics.host(0)->stream->alive);
  EXPECT_THAT(voice_events(), ElementsAre(kListening, kReady));
  EXPECT_EQ(voice_status(*state), VoiceStatus::ready());
  ASSERT_FALSE(logs.records().empty());
  EXPECT_EQ(logs.records().front().text, "paused");
}

TEST_F(VoiceControlTest, TheStateGoingStopsARunningListener) {
  const std::string id = add_script(kToneScript);
  prepare(make_host(mics.opener()), id);
  ASSERT_TRUE(voice_listen(make_host(mics.opener()), 0).has_value());
  ASSERT_TRUE(mics.wait_for_opens(1));
  // Destroying the state has to stop the thread and wait for it, since the stream is checked
  // straight afterwards with no waiting.
  state.reset();
  EXPECT_FALSE(mics.host(0)->stream->alive);
}

// The thread may fail before voice_listen has published "listening"; the
// failure must still be the last status set and the last event sent.
TEST_F(VoiceControlTest, AMicrophoneFailureIsTheLastStatusTheRunLeaves) {
  const std::string id = add_script(kToneScript);
  FakeDeviceScript absent;
  absent.present = false;
  FakeMics no_mic(absent);
  auto host = make_host(no_mic.opener());
  prepare(host, id);
  const std::string mic_failed = R"({"state":"mic_failed","message":"No microphone found."})";
  // Which side gets there first, the failing thread or the publishing caller, varies between runs;
  // repeating gives both orders a chance to occur.
  for (int run = 1; run <= 20; ++run) {
    sink->clear();
    ASSERT_TRUE(voice_listen(host, 0).has_value());
    ASSERT_TRUE(sink->wait_for_count("voice", 2));
    EXPECT_THAT(voice_events(), ElementsAre(kListening, mic_failed)) << "run " << run;
    EXPECT_EQ(voice_status(*state), VoiceStatus::mic_failed("No microphone found."));

    // The ended thread is joined at once and the status stays.
    const auto start = std::chrono::steady_clock::now();
    // The status is "mic_failed" and not "listening", so stopping must not turn it into "ready" or
    // send a third event.
    stop_listening(*state, *sink);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(voice_status(*state), VoiceStatus::mic_failed("No microphone found."));
    EXPECT_EQ(voice_events().size(), 2u);
  }
}

struct Position {
  std::string script_id;
  uint32_t word = 0;
  uint32_t offset = 0;
  uint32_t generation = 0;
};

// Reads the "position" events in the order they were sent. A payload that doesn't parse fails the
// test and is skipped; one that parses must hold all four keys, since they are read without a
// check.
std::vector<Position> positions(const RecordingSink& sink) {
  std::vector<Position> out;
  for (const std::string& payload : sink.payloads("position")) {
    auto value = json::parse(payload);
    EXPECT_TRUE(value.has_value()) << payload;
    if (!value) continue;
    const auto u32 = [&](const char* key) { return *json::read_u32(*value->find(key)); };
    out.push_back(
        {value->find("script_id")->as_string(), u32("word"), u32("offset"), u32("generation")});
  }
  return out;
}

class ListeningRunTest : public VoiceControlTest {
 protected:
  // Plays 16 kHz audio through the run's microphone a little faster than
  // real time, in blocks of `block` samples.
  void play(const std::vector<float>& audio, std::size_t block = 1600) {
    // Uses the microphone opened last, so a test has to wait for an open first; with none, the
    // index is out of range and `host` throws.
    auto layer = mics.host(mics.opens() - 1);
    for (std::size_t at = 0; at < audio.size(); at += block) {
      // The last block may be shorter: 3500 samples go out as 1600, 1600 and 300.
      const std::size_t n = std::min(block, audio.size() - at);
      ASSERT_TRUE(layer->deliver(std::vector<float>(audio.begin() + at, audio.begin() + at + n)));
      // A default block holds 100 ms of sound at 16 kHz, and the pause after it is 20 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

TEST_F(ListeningRunTest, ToneWordsMoveTheReadingPositionInOrder) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());
  prepare(host, id);
  auto generation = voice_listen(host, 0);
  ASSERT_TRUE(generation.has_value());
  ASSERT_TRUE(mics.wait_for_opens(1));
  log::LogCapture logs;

  std::vector<float> audio = tone_words({"this", "is", "a", "test", "of", "reading"});
  append_silence(audio, 0.5);
  play(audio);
  // A position names the word to be read next, so having heard "reading", word 5, gives word 6.
  // The comma in the pattern keeps a number that merely begins with 6 from matching.
  ASSERT_TRUE(sink->wait_until([](const std::vector<Sent>& all) {
    return !all.empty() && all.back().payload.find(R"("word":6,)") != std::string::npos;
  })) << "the run never reached \"Hello\"";
  stop_listening(*state, *sink);

  const std::vector<Position> seen = positions(*sink);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].script_id, id);
    EXPECT_EQ(seen[i].generation, *generation);
    if (i > 0) {
      // Strictly greater, because a pass that doesn't move the position sends nothing.
      EXPECT_GT(seen[i].word, seen[i - 1].word);
    }
  }
  EXPECT_EQ(seen.back().word, 6u);
  EXPECT_EQ(seen.back().offset, 27u);

  // Heard text is logged when it changes, never while it is still empty.
  std::vector<std::string> heard;
  for (const log::Record& r : logs.records()) {
    if (r.target == "vellora_desktop::voice" && r.text.starts_with("heard (")) {
      heard.push_back(r.text);
    }
  }
  ASSERT_FALSE(heard.empty());
  // The heard text follows ": ", so a record that ends there would hold an empty text.
  EXPECT_FALSE(heard.front().ends_with(": ")) << heard.front();
  // The last record may be the move itself or a later change of the heard text at the same word,
  // which lacks ", moved".
  EXPECT_TRUE(heard.back().ends_with(" at word 6, moved: this is a test of reading") ||
              heard.back().ends_with(": this is a test of reading"))
      << heard.back();
}

TEST_F(ListeningRunTest, ASeekDuringTheRunGivesLaterPositionsTheNewGeneration) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());
  prepare(host, id);
  ASSERT_EQ(*voice_listen(host, 0), 1u);
  ASSERT_TRUE(mics.wait_for_opens(1));
  std::vector<float> head = tone_words({"this", "is", "a"});
  play(head);
  ASSERT_TRUE(sink->wait_for_count("position", 1));

  // Back to "Hello", then the words after it.
  EXPECT_EQ(voice_seek(*state, 27), 2u);
  // Counted after the seek, so the loop below looks only at positions sent from here on.
  const std::size_t before = positions(*sink).size();
  std::vector<float> tail = tone_words({"hello", "world", "the", "quick"});
  append_silence(tail, 0.5);
  play(tail);
  ASSERT_TRUE(sink->wait_until([](const std::vector<Sent>& all) {
    // Word 10 is "brown", the one after the last word played, "quick".
    return !all.empty() && all.back().payload.find(R"("word":10,)") != std::string::npos;
  }));
  stop_listening(*state, *sink);
  const std::vector<Position> seen = positions(*sink);
  for (std::size_t i = before; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].generation, 2u);
    // The seek already put the position at word 6 and sent nothing, so the first event after it
    // must name a later word.
    EXPECT_GT(seen[i].word, 6u);
  }
}

// The samples do reach the run, unlike a run with no audio at all, but the recogniser's text stays
// empty, so there is neither a move to send nor a new text to log.
TEST_F(ListeningRunTest, SilenceMakesNoEventsAndNoHeardRecords) {
  const std::string id = add_script(kToneScript);
  auto host = make_host(mics.opener());
  prepare(host, id);
  ASSERT_TRUE(voice_listen(host, 0).has_value());
  ASSERT_TRUE(mics.wait_for_opens(1));
  log::LogCapture logs;
  std::vector<float> quiet;
  append_silence(quiet, 1.0);
  play(quiet);
  stop_listening(*state, *sink);
  EXPECT_THAT(sink->payloads("position"), IsEmpty());
  for (const log::Record& r : logs.records()) EXPECT_FALSE(r.text.starts_with("heard")) << r.text;
}

}  // namespace
}  // namespace vellora::testing
