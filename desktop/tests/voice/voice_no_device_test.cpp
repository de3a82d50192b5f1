// A listening run with no default input device: no audio server to reach and
// no sound card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "mic/mic_capture.h"
#include "voice_fixture.h"

namespace vellora::testing {
namespace {

bool has_capture_hardware() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pcmC") && name.ends_with("c")) return true;
  }
  return false;
}

class VoiceWithoutDeviceTest : public VoiceFixture {};

TEST_F(VoiceWithoutDeviceTest, PublishesMicFailedAndEndsTheThread) {
  if (has_capture_hardware()) GTEST_SKIP() << "this machine has a capture device of its own";
  // A server address where nothing listens keeps ALSA's default device away
  // from PulseAudio; without hardware there is nothing else.
  setenv("PULSE_SERVER", ("unix:" + (dir.path() / "nothing").string()).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  setenv("HOME", dir.path().c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);

  const std::string id = add_script("Hello world.");
  auto host = make_host([] { return open_microphone(); });
  ASSERT_TRUE(prepare_voice(host, id).has_value());
  sink->clear();
  ASSERT_TRUE(voice_listen(host, 0).has_value());
  ASSERT_TRUE(sink->wait_for_count("voice", 2));
  EXPECT_THAT(sink->payloads("voice"),
              ::testing::ElementsAre(R"({"state":"listening"})",
                                     R"({"state":"mic_failed","message":"No microphone found."})"));

  const auto start = std::chrono::steady_clock::now();
  stop_listening(*state, *sink);  // the thread has ended: joined at once
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(voice_status(*state), VoiceStatus::mic_failed("No microphone found."));
  EXPECT_EQ(sink->payloads("voice").size(), 2u);
}

}  // namespace
}  // namespace vellora::testing
