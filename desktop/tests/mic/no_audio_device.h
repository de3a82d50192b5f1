// For tests that need no default input device: whether the machine has
// capture hardware of its own, and an environment in which PulseAudio clients
// (and ALSA's pulse plugin) find no server.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vellora::testing {

inline bool has_capture_hardware() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pcmC") && name.ends_with("c")) return true;
  }
  return false;
}

// A server address in `folder` where nothing listens: ALSA's default device
// then stays away from PulseAudio, and without hardware there is nothing else.
inline void point_audio_clients_nowhere(const std::filesystem::path& folder) {
  setenv("PULSE_SERVER", ("unix:" + (folder / "nothing").string()).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
}

}  // namespace vellora::testing
