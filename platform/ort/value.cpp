/*
 * Wraps ONNX Runtime values as move-only objects that release what they own, and reads type, shape
 * and elements back out. A tensor is laid over memory that either the caller keeps alive or the
 * value stores itself; both ways end in the same creation call. Reading floats goes from kind to
 * description to data, so nothing is copied until the element type is known to match. A null
 * value_ marks an empty value, which the readers report as an error.
 */
#include "platform/ort/value.h"

#include <utility>

#include "platform/ort/ort_api.h"

namespace vellora::ort {
namespace {

// Tensor type-and-shape info, released when it goes out of scope.
class InfoHandle {
 public:
  // Takes ownership of info. The table is held by reference, so it must outlive the handle.
  InfoHandle(const Api& a, OrtTensorTypeAndShapeInfo* info) : api_(a), info_(info) {}
  InfoHandle(const InfoHandle&) = delete;
  InfoHandle& operator=(const InfoHandle&) = delete;
  ~InfoHandle() { api_.ReleaseTensorTypeAndShapeInfo(info_); }
  const OrtTensorTypeAndShapeInfo* get() const { return info_; }

 private:
  const Api& api_;
  OrtTensorTypeAndShapeInfo* info_;
};

class MemoryInfoHandle {
 public:
  MemoryInfoHandle(const Api& a, OrtMemoryInfo* info) : api_(a), info_(info) {}
  // Copying is off because two handles would release the same object twice.
  MemoryInfoHandle(const MemoryInfoHandle&) = delete;
  MemoryInfoHandle& operator=(const MemoryInfoHandle&) = delete;
  ~MemoryInfoHandle() { api_.ReleaseMemoryInfo(info_); }
  const OrtMemoryInfo* get() const { return info_; }

 private:
  const Api& api_;
  OrtMemoryInfo* info_;
};

Error no_value() {
  return Error{kErrorInvalidArgument, "the value is empty"};
}

}  // namespace

std::string element_type_name(ElementType type) {
  switch (type) {
    case ElementType::Float: return "32-bit float";
    case ElementType::Int32: return "32-bit integer";
    case ElementType::Int64: return "64-bit integer";
    case ElementType::Float16: return "16-bit float";
    // Types without a wording of their own show their number, so Undefined gives "element type 0".
    default: return "element type " + std::to_string(static_cast<int>(type));
  }
}

Result<Value, Error> Value::tensor_over_bytes(ElementType type, void* data, std::size_t bytes,
                                              std::span<const std::int64_t> shape) {
  auto table = TRY(api());
  const Api& a = *table;
  OrtMemoryInfo* raw_info = nullptr;
  if (auto made =
          take_status(a, a.CreateCpuMemoryInfo(kAllocatorDevice, kMemTypeDefault, &raw_info));
      !made) {
    return made.error();
  }
  // The tensor keeps its own copy of the memory description.
  MemoryInfoHandle memory(a, raw_info);
  OrtValue* value = nullptr;
  // The runtime checks bytes against the shape: {1, 3} floats need 12 bytes, so 8 are refused. The
  // memory description is released on the failing return as well as the successful one.
  TRY(take_status(
      a, a.CreateTensorWithDataAsOrtValue(memory.get(), data, bytes, shape.data(), shape.size(),
                                          static_cast<int>(type), &value)));
  return Value(value);
}

Result<Value, Error> Value::tensor_owning(ElementType type, std::vector<std::byte> storage,
                                          std::span<const std::int64_t> shape) {
  // The vector's buffer does not move when the vector is moved into the value.
  auto made = TRY(tensor_over_bytes(type, storage.data(), storage.size(), shape));
  Value value = std::move(made);
  // From here on the value itself keeps alive the bytes its tensor points to.
  value.storage_ = std::move(storage);
  return value;
}

Value::Value(Value&& other) noexcept
    : value_(std::exchange(other.value_, nullptr)), storage_(std::move(other.storage_)) {}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Released before storage_ is replaced, because the old tensor may point into the old bytes.
    if (value_ != nullptr) (*api())->ReleaseValue(value_);
    value_ = std::exchange(other.value_, nullptr);
    storage_ = std::move(other.storage_);
  }
  return *this;
}

// The body runs before storage_ is destroyed, so the tensor goes before the bytes it may point to.
Value::~Value() {
  // A value exists only once the table was read, so api() cannot fail here.
  if (value_ != nullptr) (*api())->ReleaseValue(value_);
}

Result<bool, Error> Value::is_tensor() const {
  if (value_ == nullptr) return no_value();
  auto table = TRY(api());
  int type = 0;
  if (auto read = take_status(*table, table->GetValueType(value_, &type)); !read) {
    return read.error();
  }
  return type == kValueTypeTensor;
}

Result<TensorInfo, Error> Value::info() const {
  if (value_ == nullptr) return no_value();
  auto table = TRY(api());
  const Api& a = *table;
  OrtTensorTypeAndShapeInfo* raw = nullptr;
  if (auto read = take_status(a, a.GetTensorTypeAndShape(value_, &raw)); !read) {
    return read.error();
  }
  // Owns the description from here on, so the early returns below release it.
  InfoHandle handle(a, raw);
  TensorInfo out;
  int type = 0;
  std::size_t rank = 0;
  if (auto read = take_status(a, a.GetTensorElementType(handle.get(), &type)); !read) {
    return read.error();
  }
  out.type = static_cast<ElementType>(type);
  if (auto read = take_status(a, a.GetDimensionsCount(handle.get(), &rank)); !read) {
    return read.error();
  }
  // The runtime fills a buffer the caller has sized, so the rank must be read first. For shape {2,
  // 3} the rank is 2 and the element count 6.
  out.shape.resize(rank);
  if (auto read = take_status(a, a.GetDimensions(handle.get(), out.shape.data(), rank)); !read) {
    return read.error();
  }
  if (auto read = take_status(a, a.GetTensorShapeElementCount(handle.get(), &out.element_count));
      !read) {
    return read.error();
  }
  return out;
}

Result<void*, Error> Value::mutable_data() const {
  if (value_ == nullptr) return no_value();
  auto table = TRY(api());
  void* data = nullptr;
  if (auto read = take_status(*table, table->GetTensorMutableData(value_, &data)); !read) {
    return read.error();
  }
  return data;
}

Result<std::vector<float>, Error> Value::to_floats() const {
  // Asked before info(), so a sequence or a map gets a message of its own. An empty value already
  // fails here, inside is_tensor().
  auto tensor = is_tensor();
  if (!tensor) return tensor.error();
  if (!*tensor)
    return Error{kErrorInvalidArgument,
                 "expected a tensor of 32-bit floats, got a non-tensor value"};
  auto described = TRY(info());
  if (described.type != ElementType::Float) {
    return Error{kErrorInvalidArgument,
                 "expected a tensor of 32-bit floats, got " + element_type_name(described.type)};
  }
  std::vector<float> out(described.element_count);
  // A zero dimension, as in {0, 3}, means no elements; returning here skips the data pointer and
  // the copy.
  if (out.empty()) return out;
  auto data = TRY(mutable_data());
  // The elements are copied flat, whatever the rank: shape {2, 3} gives 6 * 4 = 24 bytes.
  std::memcpy(out.data(), data, out.size() * sizeof(float));
  return out;
}

}  // namespace vellora::ort
