// A listening run over real capture: tone words played into a private
// PulseAudio server's null sink come back from its monitor, the default
// source, at the device's own rate; the run converts them to 16 kHz and the
// tone model moves the tracker through the script.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "log/log.h"
#include "mic/mic_capture.h"
#include "platform/json/read.h"
#include "platform/json/reader.h"
#include "pulse_server.h"
#include "tone_audio.h"
#include "tone_wav.h"
#include "voice_fixture.h"

namespace vellora::testing {
namespace {

class VoicePulseTest : public VoiceFixture {
 protected:
  PulseServer server;
};

// Waits for the microphone's info record; gives its text.
std::string wait_for_microphone(const log::LogCapture& logs) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    for (const log::Record& r : logs.records()) {
      if (r.target == "vellora_desktop::mic" && r.text.starts_with("microphone ")) return r.text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST_F(VoicePulseTest, FollowsToneWordsPlayedIntoTheVirtualMicrophone) {
  ASSERT_TRUE(server.ready()) << "the test's PulseAudio server did not start";
  const fs::path wav = server.folder() / "words.wav";
  std::vector<float> audio =
      tone_words({"this", "is", "a", "test", "of", "reading", "hello", "world"});
  append_silence(audio, 0.5);
  ASSERT_TRUE(write_wav_16k(wav, audio));

  const std::string id = add_script("This is a test of reading. Hello world, the quick brown fox.");
  auto host = make_host([] { return open_microphone(); });
  ASSERT_TRUE(prepare_voice(host, id).has_value());
  log::LogCapture logs;
  auto generation = voice_listen(host, 0);
  ASSERT_TRUE(generation.has_value()) << generation.error();
  const std::string microphone = wait_for_microphone(logs);
  ASSERT_FALSE(microphone.empty()) << "the listening thread did not open the microphone";
  // Captured at the server's rate, not the recogniser's.
  EXPECT_EQ(microphone.find(": 16000 Hz"), std::string::npos) << microphone;

  const pid_t player =
      start_program({"paplay", "--device=" + std::string(PulseServer::kSink), wav.string()});
  ASSERT_GT(player, 0);
  const bool reached = sink->wait_until(
      [](const std::vector<Sent>& all) {
        return !all.empty() && all.back().payload.find(R"("word":8,)") != std::string::npos;
      },
      std::chrono::seconds(15));
  kill(player, SIGTERM);
  int status = 0;
  waitpid(player, &status, 0);
  stop_listening(*state, *sink);
  ASSERT_TRUE(reached) << "the run never reached \"the\"";

  uint32_t last_word = 0;
  const std::vector<std::string> payloads = sink->payloads("position");
  ASSERT_FALSE(payloads.empty());
  for (const std::string& payload : payloads) {
    auto value = json::parse(payload);
    ASSERT_TRUE(value.has_value()) << payload;
    EXPECT_EQ(value->find("script_id")->as_string(), id);
    EXPECT_EQ(*json::read_u32(*value->find("generation")), *generation);
    const uint32_t word = *json::read_u32(*value->find("word"));
    EXPECT_GT(word, last_word) << payload;
    last_word = word;
  }
  EXPECT_EQ(payloads.back(),
            R"({"script_id":")" + id + R"(","word":8,"offset":40,"generation":1})");
  EXPECT_EQ(voice_status(*state), VoiceStatus::ready());
}

}  // namespace
}  // namespace vellora::testing
