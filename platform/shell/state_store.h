// Values registered once by their type and found again by it.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace vellora::shell {

class StateStore {
 public:
  // Registers `value` under T. Returns false (and keeps the first) when a
  // value of that type is registered already.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)))
        .second;
  }

  // The value registered under T, or nullptr.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // Drops every value (when the application ends).
  void clear() {
    std::map<std::type_index, std::shared_ptr<void>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(values_);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vellora::shell
