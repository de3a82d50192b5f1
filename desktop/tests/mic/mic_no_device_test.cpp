// With no audio server to reach and no sound card, there is no default input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "mic/mic_capture.h"
#include "no_audio_device.h"

namespace vellora {
namespace {

using testing::has_capture_hardware;
using testing::point_audio_clients_nowhere;

TEST(MicCaptureWithoutDevice, SaysNoMicrophoneFound) {
  if (has_capture_hardware()) GTEST_SKIP() << "this machine has a capture device of its own";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vellora-no-pulse-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  point_audio_clients_nowhere(folder);
  Result<MicCapture, std::string> mic = open_microphone();
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(mic.has_value());
  EXPECT_EQ(mic.error(), "No microphone found.");
}

}  // namespace
}  // namespace vellora
