// The audio-capture layer: the default input device, its name and default
// input configuration, and input streams that deliver interleaved blocks of
// samples to a data callback.
//
// CaptureHost is an interface so that code above it can be tested with a fake
// layer; make_portaudio_host gives the real one.
//
// Thread safety: hosts, devices and streams are used by one thread at a time
// (any thread). A stream's data callback runs on the layer's audio thread from
// play until the stream is destroyed; its error callback may run on any of the
// layer's threads. Destroying a stream returns only when no callback runs any
// more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "base/result.h"

namespace vellora::audio {

struct AudioError {
  std::string message;
};

// Sample formats a device may report. Streams deliver only F32, I16 and I32.
enum class SampleFormat { I8, U8, I16, I24, I32, F32, F64 };

struct InputConfig {
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;     // interleaved channels per frame
  SampleFormat format = SampleFormat::F32;
};

// What a stream is built with; the buffer size is the layer's default.
struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
};

// One block of interleaved samples; the span is valid only during the call.
using FloatCallback = std::function<void(std::span<const float>)>;
using Int16Callback = std::function<void(std::span<const std::int16_t>)>;
using Int32Callback = std::function<void(std::span<const std::int32_t>)>;
// The alternative chosen sets the stream's sample type.
using DataCallback = std::variant<FloatCallback, Int16Callback, Int32Callback>;
using ErrorCallback = std::function<void(const std::string&)>;

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Starts delivering blocks to the data callback.
  virtual Result<void, AudioError> play() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<std::string, AudioError> name() const = 0;
  virtual Result<InputConfig, AudioError> default_input_config() const = 0;
  // A stream, not yet running.
  virtual Result<std::unique_ptr<InputStream>, AudioError> build_input_stream(
      const StreamConfig& config, DataCallback on_data, ErrorCallback on_error) = 0;
};

class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // The system's default input device, or null when there is none.
  virtual std::unique_ptr<InputDevice> default_input_device() = 0;
};

// The layer over PortAudio (on Linux it reaches PulseAudio or PipeWire
// through ALSA).
std::unique_ptr<CaptureHost> make_portaudio_host();

}  // namespace vellora::audio
