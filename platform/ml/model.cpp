/*
 * Opens an ONNX graph from a model folder and runs it on named features. Loading checks the
 * folder, then the graph file, then opens the session, and stops at the first failure. A
 * prediction walks the session's input names, fetches each feature, wraps its bytes in a runtime
 * tensor, runs the session and copies the tensor outputs into new multi-arrays. The buffers behind
 * the input tensors belong to locals of the prediction call, which must outlast the run.
 */
#include "platform/ml/model.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ml/model_error.h"
#include "platform/ort/session.h"
#include "platform/ort/value.h"

namespace vellora::ml {
namespace {

ort::ElementType element_type_for(DataType type) {
  switch (type) {
    case DataType::Float16: return ort::ElementType::Float16;
    case DataType::Float32: return ort::ElementType::Float;
    case DataType::Int32: return ort::ElementType::Int32;
  }
  return ort::ElementType::Undefined;
}

// The reverse of element_type_for. An empty result makes feature_from_output fail with a
// FeatureType error.
std::optional<DataType> data_type_for(ort::ElementType type) {
  switch (type) {
    case ort::ElementType::Float16: return DataType::Float16;
    case ort::ElementType::Float: return DataType::Float32;
    case ort::ElementType::Int32: return DataType::Int32;
    default: return std::nullopt;
  }
}

ns::Error runtime_error(const ort::Error& error) {
  return model_error(ModelErrorCode::Generic, error.message);
}

// The elements of an array with any strides, gathered in row-major order.
std::vector<std::byte> packed_bytes(const MultiArray& array) {
  const std::size_t size = element_size(array.data_type());
  const std::size_t rank = array.shape().size();
  std::vector<std::byte> out(array.count() * size);
  std::vector<std::int64_t> index(rank, 0);
  const auto* source = static_cast<const std::byte*>(array.data_pointer());
  for (std::size_t n = 0; n < array.count(); ++n) {
    // Strides count elements, so the offset is scaled by the element size only when the bytes are
    // copied.
    std::int64_t offset = 0;
    for (std::size_t d = 0; d < rank; ++d) offset += index[d] * array.strides()[d].integer_value();
    std::memcpy(out.data() + n * size, source + offset * static_cast<std::int64_t>(size), size);
    // Steps the index like an odometer, last dimension fastest. With shape [2, 3], index (0, 2)
    // overflows its last place, which resets to 0 and carries, giving (1, 0). With rank 0 the
    // single element is copied and there is nothing to step.
    for (std::size_t d = rank; d-- > 0;) {
      if (++index[d] < array.shape()[d].integer_value()) break;
      index[d] = 0;
    }
  }
  return out;
}

// One run output as a feature value: tensors become multi-arrays, other
// kinds of values undefined features.
Result<FeatureValue, ns::Error> feature_from_output(const std::string& name,
                                                    const ort::Value& value) {
  auto tensor = value.is_tensor();
  // Two separate questions: whether the query itself failed, and then whether the value is a
  // tensor.
  if (!tensor) return runtime_error(tensor.error());
  if (!*tensor) return FeatureValue::undefined(FeatureType::Invalid);
  auto info = value.info();
  if (!info) return runtime_error(info.error());
  const std::optional<DataType> type = data_type_for(info->type);
  if (!type) {
    return fail(model_error(ModelErrorCode::FeatureType,
                            "The output " + name + " holds " + ort::element_type_name(info->type) +
                                " elements, which a multi-array cannot hold."));
  }
  ns::NumberArray shape;
  for (std::int64_t size : info->shape) shape.push_back(ns::Number::with_integer(size));
  // A created array is contiguous and row-major, the layout of the runtime's tensor data, so one
  // memcpy below moves all the elements. The copy also lets the feature outlive the run's outputs,
  // which are local to prediction.
  auto array = TRY(MultiArray::create(shape, *type));
  if (array.count() > 0) {
    auto data = value.mutable_data();
    if (!data) return runtime_error(data.error());
    std::memcpy(array.data_pointer(), *data, array.count() * element_size(*type));
  }
  return FeatureValue::with_multi_array(std::move(array));
}

}  // namespace

// Defined here so that the header needs no runtime types. load fills it by position, so the order
// of the members matters.
struct Model::Impl {
  ModelConfiguration configuration;
  ort::Session session;
};

Model::Model(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, where Impl is complete, because unique_ptr
// needs the full type to delete it. A moved-from model has a null impl_, so configuration and
// prediction must not be called on it.
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;

const ModelConfiguration& Model::configuration() const {
  return impl_->configuration;
}

Result<Model, ns::Error> Model::load(const ns::Url& url, const ModelConfiguration& config) {
  const std::filesystem::path folder(url.path());
  // The overloads taking an error code return false instead of throwing, so a path that cannot be
  // examined is also reported as an Io error.
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return fail(model_error(ModelErrorCode::Io,
                            "There is no compiled model folder at " + url.path() + "."));
  }
  const std::filesystem::path graph = folder / kModelGraphName;
  if (!std::filesystem::is_regular_file(graph, error)) {
    return fail(model_error(ModelErrorCode::Io, "The compiled model folder " + url.path() +
                                                    " holds no " + std::string(kModelGraphName) +
                                                    "."));
  }

  auto session = ort::open_recogniser_session(graph.string());
  if (!session) return runtime_error(session.error());

  return Model(std::make_unique<Impl>(Impl{config, std::move(*session)}));
}

Result<DictionaryFeatureProvider, ns::Error> Model::prediction(
    const FeatureProvider& inputs) const {
  const std::vector<std::string>& names = impl_->session.input_names();
  std::vector<MultiArray> arrays;                // kept alive for the run
  std::vector<std::vector<std::byte>> repacked;  // copies of arrays that were not packed
  std::vector<ort::Value> values;
  arrays.reserve(names.size());
  values.reserve(names.size());
  // The graph's inputs decide what is read: a missing feature fails the call, while extra features
  // in the provider are never looked at.
  for (const std::string& name : names) {
    std::optional<FeatureValue> feature = inputs.feature_value_for_name(name);
    if (!feature) {
      return fail(model_error(ModelErrorCode::FeatureType,
                              "Feature " + name + " is required but not specified."));
    }
    if (!feature->multi_array_value()) {
      return fail(
          model_error(ModelErrorCode::FeatureType, "Feature " + name + " is not a multi-array."));
    }
    const MultiArray& array = arrays.emplace_back(*feature->multi_array_value());
    std::vector<std::int64_t> shape;
    for (const ns::Number& size : array.shape()) shape.push_back(size.integer_value());
    void* data = array.data_pointer();
    const std::size_t bytes = array.count() * element_size(array.data_type());
    // Growing repacked moves the inner vectors but not their heap buffers, so data pointers taken
    // in earlier rounds stay valid. Contiguous arrays are passed without a copy.
    if (!array.is_contiguous()) data = repacked.emplace_back(packed_bytes(array)).data();
    auto value =
        ort::Value::tensor_over_bytes(element_type_for(array.data_type()), data, bytes, shape);
    if (!value) return runtime_error(value.error());
    values.push_back(std::move(*value));
  }

  std::vector<ort::NamedInput> named;
  named.reserve(names.size());
  // These entries point into names and values, so they are built only once values is complete;
  // neither may change before the run ends.
  for (std::size_t i = 0; i < names.size(); ++i) named.push_back({names[i].c_str(), &values[i]});
  auto outputs = impl_->session.run(std::span<const ort::NamedInput>(named));
  if (!outputs) return runtime_error(outputs.error());

  FeatureDictionary results;
  for (std::size_t i = 0; i < outputs->size(); ++i) {
    const std::string& name = outputs->names()[i];
    // One output that cannot be converted fails the whole prediction.
    auto feature = TRY(feature_from_output(name, outputs->values()[i]));
    // FeatureValue has no default constructor, which rules out operator[] on the map. If a name
    // occurred twice, the later output would win.
    results.insert_or_assign(name, std::move(feature));
  }
  return DictionaryFeatureProvider(std::move(results));
}

}  // namespace vellora::ml
