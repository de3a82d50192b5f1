// Log-mel set-up from "features.json": any settings either give a front end
// or a Speech error, and a front end turns a short chunk into a matrix of
// the announced shape.
#include <cmath>
#include <vector>

#include "asr/model_records.h"
#include "fuzz/fuzz_check.h"
#include "mel/mel_front_end.h"

namespace {

// A tenth of a second of a 440 Hz tone at 16 kHz.
const std::vector<float>& chunk() {
  static const std::vector<float> samples = [] {
    std::vector<float> s(1600);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(float(i) * 0.1728f);
    return s;
  }();
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto config = vellora::read_mel_config(vellora::fuzz::as_text(data, size));
  if (!config) return 0;
  auto front = vellora::MelFrontEnd::create(std::move(config).value());
  if (!front) {
    FUZZ_CHECK(front.error().kind() == vellora::AppError::Kind::Speech);
    return 0;
  }
  FUZZ_CHECK(front->padded_window().size() == front->config().n_fft);
  const vellora::MelFeatures features = front->features(chunk());
  FUZZ_CHECK(features.frames == chunk().size() / front->config().hop_length);
  FUZZ_CHECK(features.values.size() == features.bands * features.columns());
  return 0;
}
