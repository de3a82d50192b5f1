// A listening run with no default input device: no audio server to reach and
// no sound card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "mic/mic_capture.h"
#include "no_audio_device.h"
#include "voice_fixture.h"

namespace vellora::testing {
namespace {

class VoiceWithoutDeviceTest : public VoiceFixture {};

TEST_F(VoiceWithoutDeviceTest, PublishesMicFailedAndEndsTheThread) {
  if (has_capture_hardware()) GTEST_SKIP() << "this machine has a capture device of its own";
  point_audio_clients_nowhere(dir.path());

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
