// ONNX Runtime values: tensors over a buffer, and reading a tensor back.
//
//   std::vector<float> frame = ...;
//   std::int64_t shape[] = {1, static_cast<std::int64_t>(frame.size())};
//   Result<Value, Error> f = Value::tensor_copy<float>(frame, shape);   // owns a copy
//   Result<Value, Error> g = Value::tensor_over<float>(buffer, shape);  // buffer must outlive g
//   Result<TensorInfo, Error> info = output.info();
//   Result<std::vector<float>, Error> data = output.to_floats();
//
// Thread safety: a Value may be moved between threads; one thread at a time
// may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/ort/ort_error.h"

struct OrtValue;

namespace vellora::ort {

// ONNX tensor element types (the values of ONNXTensorElementDataType).
enum class ElementType : int {
  Undefined = 0,
  Float = 1,
  Int32 = 6,
  Int64 = 7,
  Float16 = 10,
};

// "32-bit float", "64-bit integer", ... or "element type {n}" for others.
std::string element_type_name(ElementType type);

template <typename T>
constexpr ElementType element_type_of();
template <>
constexpr ElementType element_type_of<float>() {
  return ElementType::Float;
}
template <>
constexpr ElementType element_type_of<std::int32_t>() {
  return ElementType::Int32;
}
template <>
constexpr ElementType element_type_of<std::int64_t>() {
  return ElementType::Int64;
}

struct TensorInfo {
  ElementType type = ElementType::Undefined;
  std::vector<std::int64_t> shape;  // a negative entry is a dimension the runtime left open
  std::size_t element_count = 0;
};

class Value {
 public:
  // A tensor over bytes the caller keeps alive for the life of the value.
  // Fails with the runtime's "not enough space" error when bytes is smaller
  // than the shape needs.
  static Result<Value, Error> tensor_over_bytes(ElementType type, void* data, std::size_t bytes,
                                                std::span<const std::int64_t> shape);

  template <typename T>
  static Result<Value, Error> tensor_over(std::span<T> data, std::span<const std::int64_t> shape) {
    return tensor_over_bytes(element_type_of<T>(), data.data(), data.size_bytes(), shape);
  }

  // A tensor over the value's own copy of data.
  template <typename T>
  static Result<Value, Error> tensor_copy(std::span<const T> data,
                                          std::span<const std::int64_t> shape) {
    std::vector<std::byte> storage(data.size_bytes());
    if (!data.empty()) std::memcpy(storage.data(), data.data(), data.size_bytes());
    return tensor_owning(element_type_of<T>(), std::move(storage), shape);
  }

  // Takes ownership of a value the runtime made (e.g. a run output).
  static Value adopt(OrtValue* value) { return Value(value); }

  Value(Value&& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value();

  // Whether the value is a tensor (and not a sequence or a map).
  Result<bool, Error> is_tensor() const;
  // Element type, shape and element count of a tensor.
  Result<TensorInfo, Error> info() const;
  // The tensor's element buffer (for a tensor over a buffer: that buffer).
  Result<void*, Error> mutable_data() const;
  // A copy of a 32-bit float tensor's elements, whatever its shape. Another
  // element type fails with "expected a tensor of 32-bit floats, got {}".
  Result<std::vector<float>, Error> to_floats() const;

  OrtValue* get() const { return value_; }

 private:
  explicit Value(OrtValue* value) : value_(value) {}
  static Result<Value, Error> tensor_owning(ElementType type, std::vector<std::byte> storage,
                                            std::span<const std::int64_t> shape);

  OrtValue* value_ = nullptr;
  std::vector<std::byte> storage_;  // the elements, when the value owns them
};

}  // namespace vellora::ort
