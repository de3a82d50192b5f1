// With no audio server to reach and no sound card, there is no default input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "mic/mic_capture.h"

namespace vellora {
namespace {

bool has_capture_hardware() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pcmC") && name.ends_with("c")) return true;
  }
  return false;
}

TEST(MicCaptureWithoutDevice, SaysNoMicrophoneFound) {
  if (has_capture_hardware()) GTEST_SKIP() << "this machine has a capture device of its own";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vellora-no-pulse-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // A server address where nothing listens: ALSA's default device then stays
  // away from PulseAudio, and without hardware there is nothing else.
  setenv("PULSE_SERVER", ("unix:" + (folder / "nothing").string()).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  Result<MicCapture, std::string> mic = open_microphone();
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(mic.has_value());
  EXPECT_EQ(mic.error(), "No microphone found.");
}

}  // namespace
}  // namespace vellora
