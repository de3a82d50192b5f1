// Reading a WAV file of 16 kHz mono samples for the command-line tools.
//
// Thread safety: pure function over one file; any thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace vellora::tools {

struct WavAudio {
  unsigned sample_rate = 0;    // samples per second
  unsigned channels = 0;       //
  std::vector<float> samples;  // the first channel, scaled to [-1, 1]
};

// PCM 16-bit or 32-bit float WAV. Fails with a sentence naming the problem.
Result<WavAudio, std::string> read_wav(const std::string& path);

}  // namespace vellora::tools
