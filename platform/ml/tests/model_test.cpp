/*
 * Runs small encoder graphs from a fixture folder through loading and prediction, and checks both
 * results and errors. Tests pick a graph by variant name through load() and feed it the dictionary
 * from encoder_inputs(), whose values encode their own row and column. An output element therefore
 * tells which input element it came from. The failure tests start from the same inputs and change
 * one thing, or load from paths that cannot work.
 */
#include "platform/ml/model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vellora::ml {
namespace {

using ::testing::HasSubstr;

// The fixture root comes from a macro that the build must define as a string; each variant is a
// subfolder holding an Encoder.mlmodelc folder.
const std::string kFixtures = VELLORA_ENCODER_FIXTURES;
constexpr std::int64_t kMels = 2;

ModelConfiguration neural_engine() {
  ModelConfiguration config;
  config.set_compute_units(ComputeUnits::CpuAndNeuralEngine);
  return config;
}

// Loads a fresh model on each call and moves it out of the result. The variant must name a fixture
// that loads; cases that expect a load failure call Model::load directly instead.
Model load(const std::string& variant) {
  auto model =
      Model::load(ns::Url::file_url_with_path(kFixtures + "/" + variant + "/Encoder.mlmodelc"),
                  neural_engine());
  EXPECT_TRUE(model) << (model ? "" : model.error().description());
  return std::move(*model);
}

// "features" [1, 2, 401] with column c of row m = m * 1000 + c, "length" [1].
FeatureDictionary encoder_inputs(std::int32_t length) {
  auto features = MultiArray::create(ns::numbers({1, kMels, 401}), DataType::Float32);
  std::vector<float> values(kMels * 401);
  // Integer division by 401 gives the row and the remainder gives the column: i = 402 is row 1,
  // column 1, so the value is 1001. The largest value, 1400, is exact in both float and half
  // precision, which lets the tests compare with equality.
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>((i / 401) * 1000 + i % 401);
  }
  std::memcpy(features->data_pointer(), values.data(), values.size() * sizeof(float));
  auto count = MultiArray::create(ns::numbers({1}), DataType::Int32);
  std::memcpy(count->data_pointer(), &length, sizeof length);
  return {{"features", FeatureValue::with_multi_array(*features)},
          {"length", FeatureValue::with_multi_array(*count)}};
}

// Copies count() elements straight from the start of the buffer, so the array must hold Float32
// values packed without gaps; strides are not consulted.
std::vector<float> floats(const MultiArray& array) {
  std::vector<float> out(array.count());
  std::memcpy(out.data(), array.data_pointer(), out.size() * sizeof(float));
  return out;
}

TEST(Model, KeepsTheComputeUnitsItWasLoadedWith) {
  EXPECT_EQ(load("f32").configuration().compute_units(), ComputeUnits::CpuAndNeuralEngine);
}

TEST(Model, PredictionGivesEveryOutputAsAMultiArray) {
  // The expected numbers fit one output frame for every eight input columns, rounded up: 401
  // columns give 51 frames, and a length of 17 gives 3 valid ones, from columns 0, 8 and 16. The
  // length does not shorten the output, which keeps its 51 frames.
  const Model model = load("f32");
  auto outputs = model.prediction(DictionaryFeatureProvider(encoder_inputs(17)));
  ASSERT_TRUE(outputs) << outputs.error().description();
  EXPECT_EQ(outputs->feature_names(), (std::vector<std::string>{"enc_len", "enc_proj"}));

  const MultiArray proj = *outputs->feature_value_for_name("enc_proj")->multi_array_value();
  EXPECT_EQ(proj.data_type(), DataType::Float32);
  EXPECT_EQ(proj.shape(), ns::numbers({1, 51, kMels}));
  EXPECT_EQ(proj.strides(), ns::numbers({51 * kMels, kMels, 1}));
  const std::vector<float> values = floats(proj);
  EXPECT_EQ(values[0], 0.0f);
  // The output has frames as rows, so index 1 is frame 0 of input row 1, and its value is 1 * 1000
  // + 0.
  EXPECT_EQ(values[1], 1000.0f);
  // Each frame holds two values, so index 2 * 3 + 1 is frame 3 of input row 1: 1000 + 24.
  EXPECT_EQ(values[2 * 3 + 1], 1024.0f);  // frame 3 = column 24

  const MultiArray len = *outputs->feature_value_for_name("enc_len")->multi_array_value();
  EXPECT_EQ(len.data_type(), DataType::Int32);
  std::int32_t valid = 0;
  std::memcpy(&valid, len.data_pointer(), sizeof valid);
  EXPECT_EQ(valid, 3);
}

TEST(Model, Float16OutputsStayFloat16) {
  auto outputs = load("f16").prediction(DictionaryFeatureProvider(encoder_inputs(17)));
  ASSERT_TRUE(outputs) << outputs.error().description();
  const MultiArray proj = *outputs->feature_value_for_name("enc_proj")->multi_array_value();
  EXPECT_EQ(proj.data_type(), DataType::Float16);
  std::uint16_t second = 0;
  // Two bytes in lies the second half-precision element, frame 0 of input row 1, which is 1000 as
  // in the Float32 test.
  std::memcpy(&second, static_cast<const std::byte*>(proj.data_pointer()) + 2, 2);
  EXPECT_EQ(float16_to_float(second), 1000.0f);
}

// The gaps between rows hold -1, a value no real element has. Code that ignored the strides would
// take position 401 for the start of row 1 and read -1 there instead of 1000, so the comparison
// with the packed run would fail.
TEST(Model, InputsWithOtherStridesArePassedByValue) {
  // "features" as a [1, 2, 401] view of a buffer whose rows are 500 apart.
  std::vector<float> padded(2 * 500, -1.0f);
  for (int m = 0; m < 2; ++m) {
    for (int c = 0; c < 401; ++c) padded[m * 500 + c] = static_cast<float>(m * 1000 + c);
  }
  std::vector<std::byte> bytes(padded.size() * sizeof(float));
  std::memcpy(bytes.data(), padded.data(), bytes.size());
  // The last element reached is at 1 * 500 + 400 = 900, inside the 1000 floats of the buffer.
  auto features = MultiArray::with_bytes(std::move(bytes), ns::numbers({1, kMels, 401}),
                                         DataType::Float32, ns::numbers({1000, 500, 1}));
  ASSERT_TRUE(features);
  FeatureDictionary inputs = encoder_inputs(17);
  // Replaces the packed features and keeps the length entry, so the two runs differ in memory
  // layout alone.
  inputs.insert_or_assign("features", FeatureValue::with_multi_array(*features));

  auto outputs = load("f32").prediction(DictionaryFeatureProvider(inputs));
  ASSERT_TRUE(outputs) << outputs.error().description();
  auto packed = load("f32").prediction(DictionaryFeatureProvider(encoder_inputs(17)));
  EXPECT_EQ(floats(*outputs->feature_value_for_name("enc_proj")->multi_array_value()),
            floats(*packed->feature_value_for_name("enc_proj")->multi_array_value()));
}

TEST(Model, OutputsOfOtherKindsAreUndefinedFeatures) {
  auto outputs = load("sequence_proj").prediction(DictionaryFeatureProvider(encoder_inputs(17)));
  ASSERT_TRUE(outputs) << outputs.error().description();
  auto proj = outputs->feature_value_for_name("enc_proj");
  // The output is still found by name; it is its value that has no array. A caller must check both
  // steps, since a present feature does not imply a multi-array.
  ASSERT_TRUE(proj);
  EXPECT_EQ(proj->type(), FeatureType::Invalid);
  EXPECT_FALSE(proj->multi_array_value());
}

TEST(Model, PredictionFailuresAreModelErrors) {
  struct Case {
    const char* name;
    std::string variant;
    FeatureDictionary inputs;
    std::int64_t code;
    std::string text;
  };
  // Three broken versions of the length input: absent, present without an array, and an array of
  // floats where the graph takes integers. Each has its own message, and the last also has a
  // different code, 0 instead of 1.
  FeatureDictionary no_length = encoder_inputs(17);
  no_length.erase("length");
  FeatureDictionary undefined_length = encoder_inputs(17);
  undefined_length.insert_or_assign("length", FeatureValue::undefined(FeatureType::Invalid));
  FeatureDictionary float_length = encoder_inputs(17);
  float_length.insert_or_assign("length", FeatureValue::with_multi_array(*MultiArray::create(
                                              ns::numbers({1}), DataType::Float32)));
  const Case cases[] = {
      {"missing input", "f32", no_length, 1, "Feature length is required but not specified."},
      {"not an array", "f32", undefined_length, 1, "Feature length is not a multi-array."},
      {"wrong element type", "f32", float_length, 0, "Unexpected input data type"},
      {"64-bit output", "int64_len", encoder_inputs(17), 1,
       "The output enc_len holds 64-bit integer elements, which a multi-array cannot hold."},
  };
  for (const Case& c : cases) {
    auto outputs = load(c.variant).prediction(DictionaryFeatureProvider(c.inputs));
    ASSERT_FALSE(outputs) << c.name;
    EXPECT_EQ(outputs.error().domain(), "com.apple.CoreML") << c.name;
    EXPECT_EQ(outputs.error().code(), c.code) << c.name;
    // Matches part of the message, so the table can hold just the telling words where the full
    // text says more.
    EXPECT_THAT(outputs.error().localized_description(), HasSubstr(c.text)) << c.name;
  }
}

TEST(Model, LoadNeedsAFolderHoldingAGraph) {
  struct Case {
    std::string path;
    std::int64_t code;
    std::string text;
  };
  // The second path names the graph file itself and gets the same error as a missing folder. The
  // third is a real folder one level too high, so the graph is not directly inside it. The last
  // has the expected layout but content that does not parse, and its code is 0, not 3.
  const Case cases[] = {
      {kFixtures + "/none/Encoder.mlmodelc", 3, "There is no compiled model folder at "},
      {kFixtures + "/f32/Encoder.mlmodelc/model.onnx", 3, "There is no compiled model folder at "},
      {kFixtures + "/f32", 3, " holds no model.onnx."},
      {kFixtures + "/not_a_graph/Encoder.mlmodelc", 0, "Protobuf parsing failed"},
  };
  for (const Case& c : cases) {
    auto model = Model::load(ns::Url::file_url_with_path(c.path), neural_engine());
    ASSERT_FALSE(model) << c.path;
    EXPECT_EQ(model.error().code(), c.code) << c.path;
    EXPECT_THAT(model.error().localized_description(), HasSubstr(c.text)) << c.path;
  }
}

}  // namespace
}  // namespace vellora::ml
