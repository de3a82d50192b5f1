// The default microphone, captured as mono floats on the audio thread and
// handed to the listening thread converted to 16 kHz.
//
//   Result<MicCapture, std::string> mic = open_microphone();
//   if (!mic) publish(mic.error());   // a sentence for the user
//   every pass: tracker.push(mic->take_16k());
//   dropping the MicCapture closes the microphone.
//
// Thread safety: open_microphone may be called from any thread; a MicCapture
// belongs to one thread (the listening thread), which alone calls take_16k.
// The stream's callbacks run on the audio layer's threads and meet that thread
// only at the SampleBuffer's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "mic/sample_buffer.h"
#include "platform/audio/audio_capture.h"
#include "platform/audio/fixed_ratio_resampler.h"

namespace vellora {

// Input frames per converter call: whole frames in 20 ms, at least 64.
std::size_t mic_chunk(std::uint32_t rate);

class MicCapture {
 public:
  MicCapture(MicCapture&&) noexcept = default;
  MicCapture& operator=(MicCapture&&) noexcept = default;
  MicCapture(const MicCapture&) = delete;
  MicCapture& operator=(const MicCapture&) = delete;
  // Drops the fields in their order: the stream first, so that no callback
  // runs any more, then the buffer, the converter, pending and out.
  ~MicCapture();

  // All audio captured since the last call, as 16 kHz mono samples; possibly
  // empty. At other rates it converts whole chunks and keeps the rest pending.
  std::vector<float> take_16k();

  std::size_t chunk() const { return chunk_; }
  // Device-rate samples taken but not converted yet (fewer than chunk()).
  std::size_t pending() const { return pending_.size(); }
  bool converts() const { return resampler_.has_value(); }

 private:
  friend Result<MicCapture, std::string> open_microphone(audio::CaptureHost& host);
  MicCapture() = default;

  std::unique_ptr<audio::InputStream> stream_;  // running; its callbacks append to samples_
  std::shared_ptr<SampleBuffer> samples_;
  std::optional<audio::FixedRatioResampler> resampler_;  // absent at 16000 Hz
  std::vector<float> pending_;                           // device rate
  std::vector<float> out_;                               // room for the converter's largest output
  std::size_t chunk_ = 0;                                // input frames per converter call
};

// Opens the host's default input device in its default configuration, or
// gives the message for the user.
Result<MicCapture, std::string> open_microphone(audio::CaptureHost& host);
// The same over the system's audio layer.
Result<MicCapture, std::string> open_microphone();

}  // namespace vellora
