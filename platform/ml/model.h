// A loaded compiled model (MLModel) and its configuration.
//
// On Linux a compiled-model folder ("*.mlmodelc") holds an ONNX graph,
// model.onnx, which runs in ONNX Runtime. Inputs are taken by the graph's
// input names from the feature provider, each a multi-array of Float16,
// Float32 or Int32; every graph output comes back as a multi-array of the
// same name (Float16, Float32 or Int32 elements; another element type fails
// the prediction, another kind of value comes back as an undefined feature).
//
//   ml::ModelConfiguration config;
//   config.set_compute_units(ml::ComputeUnits::CpuAndNeuralEngine);
//   auto model = ml::Model::load(ns::Url::file_url_with_path(path), config);
//   auto outputs = model->prediction(ml::DictionaryFeatureProvider(inputs));
//
// Thread safety: load from any thread. prediction may be called from several
// threads at once (a runtime session allows concurrent runs); callers that
// want one prediction at a time keep their own lock.
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "platform/ml/feature.h"
#include "platform/ml/foundation.h"
#include "platform/ml/ns_error.h"

namespace vellora::ml {

// MLComputeUnits values. The runtime chooses where the graph runs; the
// setting is kept with the model.
enum class ComputeUnits : std::int64_t {
  CpuOnly = 0,
  CpuAndGpu = 1,
  All = 2,
  CpuAndNeuralEngine = 3,
};

class ModelConfiguration {
 public:
  ComputeUnits compute_units() const { return compute_units_; }
  void set_compute_units(ComputeUnits units) { compute_units_ = units; }

 private:
  ComputeUnits compute_units_ = ComputeUnits::All;
};

// The graph file inside a compiled-model folder.
inline constexpr std::string_view kModelGraphName = "model.onnx";

class Model {
 public:
  // modelWithContentsOfURL:configuration:error: the folder at url must hold a
  // regular file model.onnx that the runtime accepts.
  static Result<Model, ns::Error> load(const ns::Url& url, const ModelConfiguration& config);

  Model(Model&&) noexcept;
  Model& operator=(Model&&) noexcept;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model();

  const ModelConfiguration& configuration() const;

  // predictionFromFeatures:error: runs the graph on the inputs it names.
  Result<DictionaryFeatureProvider, ns::Error> prediction(const FeatureProvider& inputs) const;

 private:
  struct Impl;
  explicit Model(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace vellora::ml
