// The listening thread over a scripted recogniser: what one pass sends and
// logs, and a stop that lands while the tracker is recognising.
#include "voice/listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "fake_mics.h"
#include "log/log.h"
#include "scripted_recogniser.h"
#include "voice_fixture.h"

namespace vellora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kScript = "good evening tonight we look at the history of printing";

// Answers what the test set last; can hold a call until the test lets it go.
class HeldAnswers {
 public:
  std::unique_ptr<Recogniser> recogniser() {
    return std::make_unique<ScriptedRecogniser>([this](std::span<const float>) {
      std::unique_lock lock(mutex_);
      ++calls_;
      std::string answer = answer_;  // what was set when the call began
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
      return Result<std::string>(std::move(answer));
    });
  }
  void answer(std::string text) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(text);
  }
  void hold(bool held) {
    {
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    changed_.notify_all();
  }
  bool wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= count; });
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string answer_;
  bool held_ = false;
  std::size_t calls_ = 0;
};

// "heard (<whole ms> ms)" followed by `rest`.
bool is_heard_record(std::string_view text, std::string_view rest) {
  constexpr std::string_view kHead = "heard (";
  if (!text.starts_with(kHead) || !text.ends_with(rest)) return false;
  std::string_view middle = text.substr(kHead.size(), text.size() - kHead.size() - rest.size());
  if (!middle.ends_with(" ms)")) return false;
  middle.remove_suffix(4);
  return !middle.empty() && middle.find_first_not_of("0123456789") == std::string_view::npos;
}

class ListenerTest : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    state->voice_control.lock()->prepared =
        PreparedVoice{"S1", kScript, Tracker::create_with(answers.recogniser(), kScript)};
    host = make_host(mics.opener());
  }

  // Starts a run and waits until its microphone is open.
  void listen() {
    ASSERT_TRUE(voice_listen(host, 0).has_value());
    ASSERT_TRUE(mics.wait_for_opens(1));
  }
  // One recognition's worth of 16 kHz samples.
  void deliver_step() { ASSERT_TRUE(mics.host(0)->deliver(std::vector<float>(4000, 0.0f))); }

  std::vector<std::string> heard_records(const log::LogCapture& logs) {
    std::vector<std::string> out;
    for (const log::Record& r : logs.records()) {
      if (r.text.starts_with("heard (")) out.push_back(r.text);
    }
    return out;
  }

  HeldAnswers answers;
  FakeMics mics;
  std::shared_ptr<VoiceHost> host;
};

TEST_F(ListenerTest, OnlyAMoveSendsAPositionAndEveryNewHeardTextIsLogged) {
  log::LogCapture logs;
  listen();

  answers.answer("zebra crossing");  // heard, but nowhere in the script
  deliver_step();
  ASSERT_TRUE(answers.wait_for_calls(1));
  answers.answer("good evening tonight we");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_THAT(sink->payloads("position"), IsEmpty());

  deliver_step();
  ASSERT_TRUE(sink->wait_for_count("position", 1));
  // Silence after the move: the same heard text, nothing new to send or log.
  deliver_step();
  ASSERT_TRUE(answers.wait_for_calls(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop_listening(*state, *sink);

  EXPECT_THAT(sink->payloads("position"),
              ElementsAre(R"({"script_id":"S1","word":4,"offset":24,"generation":1})"));
  const std::vector<std::string> heard = heard_records(logs);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(is_heard_record(heard[0], " at word 0: zebra crossing")) << heard[0];
  EXPECT_TRUE(is_heard_record(heard[1], " at word 4, moved: good evening tonight we")) << heard[1];
}

// The stop flag is looked at only at the end of a pass: a stop that lands
// during recognition lets that pass send its event, then the run ends with no
// further pass, even though more audio is waiting.
TEST_F(ListenerTest, AStopDuringRecognitionEndsTheRunAfterThatPassesEvent) {
  listen();
  answers.answer("good evening tonight we");
  answers.hold(true);
  deliver_step();
  ASSERT_TRUE(answers.wait_for_calls(1));

  // Taken here, as take_listener does, so that the test sees the flag set
  // before it lets the recognition go on.
  std::optional<Listener> taken =
      std::exchange(state->voice_control.lock()->listener, std::nullopt);
  ASSERT_TRUE(taken.has_value());
  std::thread stopper([&] { taken->stop_and_join(); });
  while (!taken->stop_requested()) std::this_thread::yield();
  answers.answer("tonight we look at the history");
  deliver_step();  // a further pass would recognise this
  answers.hold(false);
  stopper.join();

  EXPECT_EQ(answers.calls(), 1u);
  EXPECT_THAT(sink->payloads("position"),
              ElementsAre(R"({"script_id":"S1","word":4,"offset":24,"generation":1})"));
  EXPECT_FALSE(mics.host(0)->stream->alive);
}

TEST_F(ListenerTest, APassWithNoSamplesCallsNothing) {
  listen();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  stop_listening(*state, *sink);
  EXPECT_EQ(answers.calls(), 0u);
  EXPECT_THAT(sink->payloads("position"), IsEmpty());
}

}  // namespace
}  // namespace vellora::testing
