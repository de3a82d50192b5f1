// Named model inputs and outputs: feature values (MLFeatureValue) and
// feature providers (MLFeatureProvider, MLDictionaryFeatureProvider).
//
// Thread safety: any thread; values and providers are immutable once made
// (the multi-arrays they hold share their buffers with every copy).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/multi_array.h"

namespace vellora::ml {

// MLFeatureType values of the kinds this layer tells apart.
enum class FeatureType : std::int32_t {
  Invalid = 0,  // a value of a kind this layer does not carry
  MultiArray = 5,
};

class FeatureValue {
 public:
  // featureValueWithMultiArray:
  static FeatureValue with_multi_array(MultiArray array) {
    return FeatureValue(FeatureType::MultiArray, std::move(array));
  }
  // A value of another kind whose contents this layer does not carry.
  static FeatureValue undefined(FeatureType type) { return FeatureValue(type, std::nullopt); }

  FeatureType type() const { return type_; }
  // The array, or nothing when the value is of another kind (multiArrayValue).
  const std::optional<MultiArray>& multi_array_value() const { return array_; }

 private:
  FeatureValue(FeatureType type, std::optional<MultiArray> array)
      : type_(type), array_(std::move(array)) {}

  FeatureType type_;
  std::optional<MultiArray> array_;
};

// Feature values by name.
using FeatureDictionary = std::map<std::string, FeatureValue, std::less<>>;

class FeatureProvider {
 public:
  virtual ~FeatureProvider() = default;

  virtual std::vector<std::string> feature_names() const = 0;
  // featureValueForName: the value, or nothing when there is none by that name.
  virtual std::optional<FeatureValue> feature_value_for_name(std::string_view name) const = 0;
};

// A provider over a dictionary (initWithDictionary:error:; a typed dictionary
// cannot hold a value that is not a feature value, so making one cannot fail).
class DictionaryFeatureProvider final : public FeatureProvider {
 public:
  explicit DictionaryFeatureProvider(FeatureDictionary values) : values_(std::move(values)) {}

  std::vector<std::string> feature_names() const override;
  std::optional<FeatureValue> feature_value_for_name(std::string_view name) const override;

 private:
  FeatureDictionary values_;
};

}  // namespace vellora::ml
