/*
 * Opens the default input device and carries its audio from the stream's callbacks to the caller
 * of take_16k. Each callback mixes its block to mono into a SampleBuffer, which the callback and
 * the MicCapture own together. take_16k empties that buffer and, when the device does not run at
 * 16000 Hz, converts the samples in chunks of one fixed size. Opening stops at the first required
 * step that fails and returns a sentence for the user; what was opened by then is released by its
 * local owner.
 */
#include "mic/mic_capture.h"

#include <algorithm>
#include <span>
#include <utility>

#include "log/log.h"

namespace vellora {
namespace {

constexpr std::uint32_t kRecogniserRate = 16000;  // Hz

void on_stream_error(const std::string& text) {
  log::logger(log::Target::Mic).error("microphone: {}", text);
}

// The data callback for the stream's sample type.
std::optional<audio::DataCallback> data_callback(audio::SampleFormat format,
                                                 std::shared_ptr<SampleBuffer> samples,
                                                 std::size_t channels) {
  switch (format) {
    case audio::SampleFormat::F32:
      // The lambda holds its own shared_ptr, so the buffer exists for as long as the callback
      // does, whatever happens to the MicCapture.
      return audio::FloatCallback([samples, channels](std::span<const float> block) {
        samples->append_samples(block, channels);
      });
    case audio::SampleFormat::I16:
      return audio::Int16Callback([samples, channels](std::span<const std::int16_t> block) {
        samples->append_samples(block, channels);
      });
    case audio::SampleFormat::I32:
      return audio::Int32Callback([samples, channels](std::span<const std::int32_t> block) {
        samples->append_samples(block, channels);
      });
    default: return std::nullopt;
  }
}

}  // namespace

std::size_t mic_chunk(std::uint32_t rate) {
  // Integer division: 44100 Hz gives 882 frames and 48000 Hz gives 960. Below 3200 Hz the floor of
  // 64 takes over, and a rate of 0 gives 64 too, so the chunk is never empty.
  return std::max<std::size_t>(rate / 50, 64);
}

MicCapture::~MicCapture() {
  stream_.reset();
  samples_.reset();
  resampler_.reset();
  pending_ = {};
  out_ = {};
}

std::vector<float> MicCapture::take_16k() {
  std::vector<float> taken = samples_->take_all();
  if (!resampler_) return taken;
  pending_.insert(pending_.end(), taken.begin(), taken.end());
  std::vector<float> result;
  std::size_t converted = 0;
  // With a chunk of 960 and 2000 samples pending, two passes convert 1920 and 80 wait for the next
  // call. The loop ends only because chunk_ is above zero, which mic_chunk ensures.
  while (pending_.size() - converted >= chunk_) {
    const std::size_t written =
        resampler_->process(std::span(pending_).subspan(converted, chunk_), out_);
    result.insert(result.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(written));
    converted += chunk_;
  }
  // Erasing once after the loop moves the leftover samples a single time instead of once per
  // chunk.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(converted));
  return result;
}

Result<MicCapture, std::string> open_microphone(audio::CaptureHost& host) {
  std::unique_ptr<audio::InputDevice> device = host.default_input_device();
  if (device == nullptr) return fail(std::string("No microphone found."));
  Result<audio::InputConfig, audio::AudioError> config = device->default_input_config();
  if (!config) return fail(std::string("Couldn't open the microphone."));
  const std::size_t channels = config->channels == 0 ? 1 : config->channels;
  const std::uint32_t rate = config->sample_rate;

  auto samples = std::make_shared<SampleBuffer>();
  std::optional<audio::DataCallback> on_data = data_callback(config->format, samples, channels);
  if (!on_data) return fail(std::string("The microphone's format isn't supported."));
  Result<std::unique_ptr<audio::InputStream>, audio::AudioError> stream =
      device->build_input_stream(audio::StreamConfig{config->channels, rate}, std::move(*on_data),
                                 on_stream_error);
  if (!stream) return fail(std::string("Couldn't open the microphone."));
  // The stream runs from here on, before the converter exists; blocks that arrive meanwhile
  // collect in the SampleBuffer until the first take_16k.
  if (!(*stream)->play()) return fail(std::string("Couldn't start the microphone."));

  MicCapture capture;
  capture.chunk_ = mic_chunk(rate);
  if (rate != kRecogniserRate) {
    if (rate == 0) return fail(std::string("The microphone's sample rate isn't supported."));
    Result<audio::FixedRatioResampler, audio::AudioError> resampler =
        audio::FixedRatioResampler::create(rate, kRecogniserRate, capture.chunk_);
    if (!resampler) return fail(std::string("The microphone's sample rate isn't supported."));
    // take_16k hands over out_ at this full size on every call and copies only the part written,
    // so it must hold the largest output of one chunk.
    capture.out_.resize(resampler->max_output());
    capture.resampler_.emplace(std::move(*resampler));
  }
  Result<std::string, audio::AudioError> name = device->name();
  // The name is only logged, so failing to read it does not fail the opening.
  const std::string device_name = name ? *name : std::string("unknown");
  log::logger(log::Target::Mic)
      .info("microphone {}: {} Hz, {} channels", device_name, rate, channels);
  capture.stream_ = std::move(*stream);
  capture.samples_ = std::move(samples);
  return capture;
}

Result<MicCapture, std::string> open_microphone() {
  std::unique_ptr<audio::CaptureHost> host = audio::make_portaudio_host();
  return open_microphone(*host);
}

}  // namespace vellora
