/*
 * Runs a Core ML speech encoder on one chunk of audio features and returns its frames as plain
 * floats. load checks that the model entry exists and keeps the loaded model behind a mutex in
 * State. encode checks the feature matrix, pads each row with zeros to the model's fixed width,
 * predicts under the lock, then reads a frame tensor and a frame count from the outputs. The
 * helpers in coreml_encoder turn those outputs into vectors and bounded counts, so buffer strides
 * and element types stay out of encode.
 */
#include "asr/coreml_encoder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>

#include "asr/model_files.h"
#include "platform/ml/feature.h"
#include "platform/ml/foundation.h"
#include "platform/ml/model.h"
#include "platform/ml/multi_array.h"
#include "platform/ml/ns_error.h"

namespace vellora {
namespace {

constexpr std::string_view kEncoderEntry = "Encoder.mlmodelc";

AppError unexpected_shape() {
  return AppError::speech("The speech model gave an unexpected shape.");
}

AppError recognition_failed(const ns::Error& error) {
  return AppError::speech("Speech recognition failed: " + error.description());
}

// Truncation toward zero into 32 bits, saturating, NaN as 0.
std::int32_t truncate_to_int32(float value) {
  // NaN and out-of-range values must be caught before the cast, which is undefined for them.
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because a float cannot hold 2^31 - 1 exactly. The lower test is strict since
  // -2^31 is exact and fits.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Element i of a buffer as a 32-bit float: Float16 widened, Float32 as it
// is, Int32 converted (the encoder gives no integer frames, but nothing is
// lost by reading them).
float read_float(const std::byte* data, ml::DataType type, std::size_t index) {
  switch (type) {
    case ml::DataType::Float16: {
      std::uint16_t bits = 0;
      // Copying the bytes avoids alignment and aliasing assumptions about the raw buffer. The
      // index counts elements, not bytes.
      std::memcpy(&bits, data + index * sizeof bits, sizeof bits);
      return ml::float16_to_float(bits);
    }
    case ml::DataType::Float32: {
      float value = 0.0f;
      std::memcpy(&value, data + index * sizeof value, sizeof value);
      return value;
    }
    case ml::DataType::Int32: {
      std::int32_t value = 0;
      std::memcpy(&value, data + index * sizeof value, sizeof value);
      return static_cast<float>(value);
    }
  }
  // Reached only for a type outside the three cases, which reads as 0 instead of failing.
  return 0.0f;
}

// Allocation failures carry the same message prefix as failed predictions, so a caller of encode
// sees one kind of error.
Result<ml::MultiArray> new_array(std::initializer_list<std::int64_t> shape, ml::DataType type) {
  auto array = ml::MultiArray::create(ns::numbers(shape), type);
  if (!array) return recognition_failed(array.error());
  return std::move(*array);
}

}  // namespace

// Kept on the heap because a mutex cannot be moved, while the encoder can be. A moved-from encoder
// has no State, so encode must not be called on it.
struct CoreMlEncoder::State {
  explicit State(ml::Model loaded) : model(std::move(loaded)) {}

  // Held around one chunk's prediction and the copy of its frames.
  std::mutex mutex;
  ml::Model model;
};

CoreMlEncoder::CoreMlEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
CoreMlEncoder::CoreMlEncoder(CoreMlEncoder&&) noexcept = default;
CoreMlEncoder& CoreMlEncoder::operator=(CoreMlEncoder&&) noexcept = default;
// Defaulted here, where State is complete, as unique_ptr needs to delete it.
CoreMlEncoder::~CoreMlEncoder() = default;

Result<CoreMlEncoder> CoreMlEncoder::load(std::string_view model_dir) {
  const std::string path = join_model_path(model_dir, kEncoderEntry);
  // Any kind of entry passes; the model load tells a folder from the rest.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) {
    return missing_model_entry(kEncoderEntry);
  }
  // Everything made for the load but the model goes when this returns.
  const ns::Url url = ns::Url::file_url_with_path(path);
  ml::ModelConfiguration configuration;
  // Leaves the GPU out of the units Core ML may run the model on.
  configuration.set_compute_units(ml::ComputeUnits::CpuAndNeuralEngine);
  auto model = ml::Model::load(url, configuration);
  if (!model) {
    return AppError::speech("Couldn't load the speech model: " + model.error().description());
  }
  return CoreMlEncoder(std::make_unique<State>(std::move(*model)));
}

Result<EncoderFrames> CoreMlEncoder::encode(std::span<const float> features, std::size_t n_mels,
                                            std::size_t frames) const {
  if (frames > kMaxFeatureFrames) {
    return AppError::speech("The audio is longer than the speech model's window.");
  }
  // The matrix carries one column more than the frame count, while the length given to the model
  // below is frames itself.
  const std::size_t columns = frames + 1;
  // The zero test comes first because the others divide by n_mels. Division also avoids overflow
  // in n_mels * columns. With 80 rows and 10 frames, 880 values pass (880 / 80 = 11); 885 also
  // divide to 11 but leave 5 over and are refused.
  if (n_mels == 0 || features.size() / n_mels != columns || features.size() % n_mels != 0) {
    return AppError::speech("Speech recognition failed: the feature matrix holds " +
                            std::to_string(features.size()) + " values, not " +
                            std::to_string(n_mels) + " rows of " + std::to_string(columns) + ".");
  }
  std::vector<float> input(n_mels * kInputColumns, 0.0f);
  for (std::size_t m = 0; m < n_mels; ++m) {
    // Rows are widened one by one, since source rows are columns apart and destination rows
    // kInputColumns apart. The copy stays in its row only while kInputColumns is at least
    // kMaxFeatureFrames + 1.
    std::memcpy(input.data() + m * kInputColumns, features.data() + m * columns,
                columns * sizeof(float));
  }

  // std::mutex is not poisoned by a holder that failed: every path below
  // unlocks it when the guard goes.
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Everything made for the prediction is declared after the guard, so it is
  // released before the mutex is unlocked.
  auto feature_array =
      new_array({1, static_cast<std::int64_t>(n_mels), static_cast<std::int64_t>(kInputColumns)},
                ml::DataType::Float32);
  if (!feature_array) return feature_array.error();
  // One flat copy, which relies on the new array being packed row after row.
  std::memcpy(feature_array->data_pointer(), input.data(), input.size() * sizeof(float));

  auto length_array = TRY(new_array({1}, ml::DataType::Int32));
  const auto length = static_cast<std::int32_t>(frames);
  std::memcpy(length_array.data_pointer(), &length, sizeof length);

  // The keys must match the model's input names. Both arrays are moved from here and must not be
  // used afterwards.
  const ml::DictionaryFeatureProvider inputs({
      {"features", ml::FeatureValue::with_multi_array(std::move(*feature_array))},
      {"length", ml::FeatureValue::with_multi_array(std::move(length_array))},
  });
  auto outputs = state_->model.prediction(inputs);
  if (!outputs) return recognition_failed(outputs.error());

  auto enc_proj = TRY(coreml_encoder::encoder_output(*outputs, "enc_proj"));
  auto enc_len = TRY(coreml_encoder::encoder_output(*outputs, "enc_len"));

  const std::vector<std::size_t> shape = coreml_encoder::multi_array_shape(enc_proj);
  // Only batch 0 is read, so there must be one.
  if (shape.size() != 3 || shape[0] == 0) return unexpected_shape();
  const std::size_t frame_count = shape[1];
  const std::size_t dim = shape[2];

  auto first = TRY(coreml_encoder::multi_array_first_integer(enc_len));
  // The model's own count is bounded by the tensor's frame dimension, so valid cannot point past
  // the copied values.
  const std::size_t valid = coreml_encoder::clamp_frame_count(first, frame_count);

  auto values = TRY(coreml_encoder::multi_array_to_vec(enc_proj));
  // values holds all frame_count frames, padding included; only the first valid ones count.
  return EncoderFrames{std::move(values), dim, valid};
}

namespace coreml_encoder {

Result<ml::MultiArray> encoder_output(const ml::FeatureProvider& outputs, std::string_view name) {
  std::optional<ml::FeatureValue> value = outputs.feature_value_for_name(name);
  if (!value || !value->multi_array_value()) {
    return AppError::speech("The speech model has no " + std::string(name) + " output.");
  }
  return *value->multi_array_value();
}

std::vector<std::size_t> ns_numbers_to_vec(std::span<const ns::Number> numbers) {
  std::vector<std::size_t> out;
  out.reserve(numbers.size());
  for (const ns::Number& number : numbers) {
    const std::int64_t value = number.integer_value();
    // A negative number becomes 0, as the cast would wrap it to a huge size.
    out.push_back(value < 0 ? 0 : static_cast<std::size_t>(value));
  }
  return out;
}

std::vector<std::size_t> multi_array_shape(const ml::MultiArray& array) {
  return ns_numbers_to_vec(array.shape());
}

std::vector<std::size_t> multi_array_strides(const ml::MultiArray& array) {
  return ns_numbers_to_vec(array.strides());
}

Result<std::int32_t> multi_array_first_integer(const ml::MultiArray& array) {
  if (array.count() == 0) return unexpected_shape();
  const auto* data = static_cast<const std::byte*>(array.data_pointer());
  switch (array.data_type()) {
    case ml::DataType::Int32: {
      std::int32_t value = 0;
      std::memcpy(&value, data, sizeof value);
      return value;
    }
    // A count given as a float is cut toward zero: 125.9 gives 125.
    case ml::DataType::Float16:
    case ml::DataType::Float32: return truncate_to_int32(read_float(data, array.data_type(), 0));
  }
  return unexpected_shape();
}

std::size_t clamp_frame_count(std::int32_t value, std::size_t frames) {
  // Negatives must go before the cast to an unsigned type. For 126 frames, -3 gives 0, 90 stays 90
  // and 130 gives 126.
  if (value <= 0) return 0;
  // frames counts as a 32-bit signed number; larger counts cannot be reached.
  const auto limit = static_cast<std::size_t>(
      std::min<std::size_t>(frames, std::numeric_limits<std::int32_t>::max()));
  return std::min(static_cast<std::size_t>(value), limit);
}

Result<std::vector<float>> multi_array_to_vec(const ml::MultiArray& array) {
  const std::vector<std::size_t> shape = multi_array_shape(array);
  // A batch of none has no frame to read.
  if (shape.size() != 3 || shape[0] == 0) return unexpected_shape();
  const ml::DataType type = array.data_type();
  const std::size_t frames = shape[1];
  const std::size_t dim = shape[2];
  const std::vector<std::size_t> strides = multi_array_strides(array);
  const auto* data = static_cast<const std::byte*>(array.data_pointer());
  // Batch 0 lies inside the buffer: the array checked its shape and strides.
  std::vector<float> out(frames * dim, 0.0f);
  for (std::size_t j = 0; j < frames; ++j) {
    for (std::size_t k = 0; k < dim; ++k) {
      // Strides count elements and may include padding, while out is packed. With strides 8 and 1
      // and dim 6, value 3 of frame 2 is read at 19 and stored at 15.
      out[j * dim + k] = read_float(data, type, j * strides[1] + k * strides[2]);
    }
  }
  return out;
}

}  // namespace coreml_encoder

}  // namespace vellora
