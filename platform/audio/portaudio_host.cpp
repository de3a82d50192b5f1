// The capture layer over PortAudio.
#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/audio/audio_capture.h"

namespace vellora::audio {
namespace {

AudioError pa_error(PaError code) {
  return AudioError{Pa_GetErrorText(code)};
}

// Pa_Initialize and Pa_Terminate are not thread-safe and PortAudio is set up
// process-wide, so one session is shared by every device and stream alive and
// ends with the last of them. A new session sees devices added meanwhile.
class Session {
 public:
  static std::shared_ptr<Session> acquire() {
    std::lock_guard lock(mutex());
    static std::weak_ptr<Session> current;
    if (std::shared_ptr<Session> session = current.lock()) return session;
    if (Pa_Initialize() != paNoError) {
      Pa_Terminate();  // PortAudio asks for this even after a failed start
      return nullptr;
    }
    std::shared_ptr<Session> session(new Session());
    current = session;
    return session;
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    std::lock_guard lock(mutex());
    Pa_Terminate();
  }

 private:
  Session() = default;
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
};

PaSampleFormat pa_format(const DataCallback& callback) {
  switch (callback.index()) {
    case 0: return paFloat32;
    case 1: return paInt16;
    default: return paInt32;
  }
}

// What the audio thread reaches: the callbacks and the frame width.
struct CallbackContext {
  DataCallback on_data;
  ErrorCallback on_error;
  std::size_t channels = 1;
};

int stream_callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags flags, void* user) {
  auto& context = *static_cast<CallbackContext*>(user);
  try {
    if ((flags & paInputOverflow) != 0 && context.on_error) context.on_error("input overflow");
    if (input == nullptr) return paContinue;
    const std::size_t count = static_cast<std::size_t>(frames) * context.channels;
    if (const auto* on_float = std::get_if<FloatCallback>(&context.on_data)) {
      (*on_float)(std::span(static_cast<const float*>(input), count));
    } else if (const auto* on_int16 = std::get_if<Int16Callback>(&context.on_data)) {
      (*on_int16)(std::span(static_cast<const std::int16_t*>(input), count));
    } else if (const auto* on_int32 = std::get_if<Int32Callback>(&context.on_data)) {
      (*on_int32)(std::span(static_cast<const std::int32_t*>(input), count));
    }
  } catch (...) {
    // Nothing may unwind into PortAudio's thread; the block is lost.
  }
  return paContinue;
}

class PortAudioStream final : public InputStream {
 public:
  PortAudioStream(std::shared_ptr<Session> session, std::unique_ptr<CallbackContext> context)
      : session_(std::move(session)), context_(std::move(context)) {}
  PortAudioStream(const PortAudioStream&) = delete;
  PortAudioStream& operator=(const PortAudioStream&) = delete;
  ~PortAudioStream() override {
    // Closing a running stream aborts it; no callback runs after this.
    if (stream_ != nullptr) Pa_CloseStream(stream_);
  }

  PaStream** handle() { return &stream_; }
  CallbackContext* context() { return context_.get(); }

  Result<void, AudioError> play() override {
    const PaError error = Pa_StartStream(stream_);
    if (error != paNoError) return pa_error(error);
    return {};
  }

 private:
  std::shared_ptr<Session> session_;  // outlives the stream
  std::unique_ptr<CallbackContext> context_;
  PaStream* stream_ = nullptr;
};

class PortAudioDevice final : public InputDevice {
 public:
  PortAudioDevice(std::shared_ptr<Session> session, PaDeviceIndex index)
      : session_(std::move(session)), index_(index) {}

  Result<std::string, AudioError> name() const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (info == nullptr || info->name == nullptr) return AudioError{"no device information"};
    return std::string(info->name);
  }

  Result<InputConfig, AudioError> default_input_config() const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (info == nullptr) return AudioError{"no device information"};
    const double rate = std::round(info->defaultSampleRate);
    if (!(rate >= 0.0 && rate <= std::numeric_limits<std::uint32_t>::max())) {
      return AudioError{"the device reports no usable sample rate"};
    }
    InputConfig config;
    config.sample_rate = static_cast<std::uint32_t>(rate);
    // ALSA's plugin devices (PulseAudio, PipeWire) report up to 32 channels
    // that they would only make up by copying; take at most a stereo pair.
    config.channels = static_cast<std::uint16_t>(std::clamp(info->maxInputChannels, 0, 2));
    // PortAudio converts to any sample type, so the device's own format is
    // out of sight: take the first of float, 16-bit and 32-bit that opens.
    for (auto [format, ours] :
         {std::pair{paFloat32, SampleFormat::F32}, std::pair{paInt16, SampleFormat::I16},
          std::pair{paInt32, SampleFormat::I32}}) {
      const PaStreamParameters input = parameters(config.channels, format);
      if (Pa_IsFormatSupported(&input, nullptr, rate) == paFormatIsSupported) {
        config.format = ours;
        return config;
      }
    }
    return AudioError{"the device takes none of the usual sample formats"};
  }

  Result<std::unique_ptr<InputStream>, AudioError> build_input_stream(
      const StreamConfig& config, DataCallback on_data, ErrorCallback on_error) override {
    auto context = std::make_unique<CallbackContext>();
    context->channels = config.channels;
    const PaSampleFormat format = pa_format(on_data);
    context->on_data = std::move(on_data);
    context->on_error = std::move(on_error);
    auto stream = std::make_unique<PortAudioStream>(session_, std::move(context));
    const PaStreamParameters input = parameters(config.channels, format);
    const PaError error =
        Pa_OpenStream(stream->handle(), &input, nullptr, config.sample_rate,
                      paFramesPerBufferUnspecified, paNoFlag, stream_callback, stream->context());
    if (error != paNoError) {
      *stream->handle() = nullptr;
      return pa_error(error);
    }
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  PaStreamParameters parameters(int channels, PaSampleFormat format) const {
    PaStreamParameters input{};
    input.device = index_;
    input.channelCount = channels;
    input.sampleFormat = format;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    // Every millisecond here is lag on every word the reader says. The low
    // latency asks ALSA for short periods (on the pulse plugin about 9 ms
    // against 35 ms, and audio waits for a period to fill); the sound server
    // keeps what the stream has not read yet, so a busy moment on this side
    // delays the audio without losing it.
    input.suggestedLatency = info != nullptr ? info->defaultLowInputLatency : 0.01;
    input.hostApiSpecificStreamInfo = nullptr;
    return input;
  }

  std::shared_ptr<Session> session_;
  PaDeviceIndex index_;
};

class PortAudioHost final : public CaptureHost {
 public:
  std::unique_ptr<InputDevice> default_input_device() override {
    std::shared_ptr<Session> session = Session::acquire();
    if (session == nullptr) return nullptr;
    const PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice) return nullptr;
    return std::make_unique<PortAudioDevice>(std::move(session), index);
  }
};

}  // namespace

std::unique_ptr<CaptureHost> make_portaudio_host() {
  return std::make_unique<PortAudioHost>();
}

}  // namespace vellora::audio
