/*
 * Serves feature values from an ordered map: names come out sorted by key, and a found value is
 * returned as a copy sharing its array's buffer.
 */
#include "platform/ml/feature.h"

namespace vellora::ml {

std::vector<std::string> DictionaryFeatureProvider::feature_names() const {
  std::vector<std::string> names;
  names.reserve(values_.size());
  for (const auto& [name, value] : values_) names.push_back(name);
  return names;
}

std::optional<FeatureValue> DictionaryFeatureProvider::feature_value_for_name(
    std::string_view name) const {
  if (auto found = values_.find(name); found != values_.end()) return found->second;
  return std::nullopt;
}

}  // namespace vellora::ml
