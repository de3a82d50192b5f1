// The encoder step: sends one chunk's log-mel feature matrix through the
// compiled encoder model ("Encoder.mlmodelc") and brings back the encoder
// frames the token-and-duration decoder reads.
//
//   Result<CoreMlEncoder> encoder = CoreMlEncoder::load(model_dir);
//   if (!encoder) return encoder.error();
//   Result<EncoderFrames> out = encoder->encode(f.values, f.bands, f.frames);
//   if (!out) return out.error();
//   frame t of out->values is [t * out->dim, t * out->dim + out->dim), t < out->valid_frames.
//
// The model takes a fixed 401 feature columns ("features", Float32
// [1, n_mels, 401]) and the number of valid frames ("length", Int32 [1]); it
// gives "enc_proj" ([batch, frames, D], Float16 or Float32) and "enc_len"
// (the number of valid encoder frames). Every failure is an AppError Speech.
//
// Thread safety: load may be called from any thread. encode may be called
// from any thread, also at the same time: predictions are serialised on the
// encoder's own mutex, held only around one chunk's prediction and the copy of
// its frames. Callers holding a tracker's mutex take it before this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/app_error.h"

namespace vellora {

namespace ml {
class MultiArray;
class FeatureProvider;
}  // namespace ml
namespace ns {
class Number;
}  // namespace ns

// What one encoder step gives.
struct EncoderFrames {
  std::vector<float> values;     // frames x dim values, frame after frame
  std::size_t dim = 0;           // D: values per encoder frame
  std::size_t valid_frames = 0;  // T: frames the decoder reads, at most values.size() / dim
};

class CoreMlEncoder {
 public:
  // Feature columns the model takes; a row of F + 1 columns must fit.
  static constexpr std::size_t kInputColumns = 401;
  // Most feature frames one step accepts.
  static constexpr std::size_t kMaxFeatureFrames = kInputColumns - 1;

  // Loads "Encoder.mlmodelc" from the speech-model folder model_dir (a "/" is
  // put between them unless model_dir ends with one) with compute units CPU
  // and Neural Engine. Fails with "The speech model is missing
  // Encoder.mlmodelc." when the entry does not exist, and with "Couldn't load
  // the speech model: {}" holding the model error's description otherwise.
  static Result<CoreMlEncoder> load(std::string_view model_dir);

  CoreMlEncoder(CoreMlEncoder&&) noexcept;
  CoreMlEncoder& operator=(CoreMlEncoder&&) noexcept;
  CoreMlEncoder(const CoreMlEncoder&) = delete;
  CoreMlEncoder& operator=(const CoreMlEncoder&) = delete;
  ~CoreMlEncoder();

  // features: n_mels rows of frames + 1 values each, row-major (the layout of
  // MelFeatures::values); frames: F >= 1, the valid feature frames. More than
  // 400 frames fail with "The audio is longer than the speech model's
  // window." before the model is touched.
  Result<EncoderFrames> encode(std::span<const float> features, std::size_t n_mels,
                               std::size_t frames) const;

 private:
  struct State;
  explicit CoreMlEncoder(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// The pieces of encode, public so that tests can run them on multi-arrays of
// their own making.
namespace coreml_encoder {

// The output named name as a multi-array, or "The speech model has no {}
// output." when it is absent or holds something else.
Result<ml::MultiArray> encoder_output(const ml::FeatureProvider& outputs, std::string_view name);

// Integer values of shape or stride numbers; a negative value counts as 0.
std::vector<std::size_t> ns_numbers_to_vec(std::span<const ns::Number> numbers);
std::vector<std::size_t> multi_array_shape(const ml::MultiArray& array);
std::vector<std::size_t> multi_array_strides(const ml::MultiArray& array);

// The first element as a 32-bit integer: Int32 as it is, Float16 and Float32
// truncated toward zero, saturating, NaN as 0. An array without elements
// fails with "The speech model gave an unexpected shape.".
Result<std::int32_t> multi_array_first_integer(const ml::MultiArray& array);

// value clamped to [0, frames].
std::size_t clamp_frame_count(std::int32_t value, std::size_t frames);

// Batch 0 of a [batch, frames, dim] array as frames x dim
// 32-bit floats, element (0, j, k) read at j * stride[1] + k * stride[2].
// Fails with "The speech model gave an unexpected shape." unless the array
// has three dimensions and a batch of at least one.
Result<std::vector<float>> multi_array_to_vec(const ml::MultiArray& array);

}  // namespace coreml_encoder

}  // namespace vellora
