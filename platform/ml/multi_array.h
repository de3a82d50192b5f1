// A multi-dimensional array of numbers (MLMultiArray): a shape, strides in
// elements, an element type and an element buffer.
//
//   auto a = ml::MultiArray::create(ns::numbers({1, 128, 401}), ml::DataType::Float32);
//   if (!a) return a.error();
//   std::memcpy(a->data_pointer(), values, a->count() * 4);
//
// Copies share one buffer, as references to one array object do; the buffer
// lives until the last copy goes. Elements are read and written through
// data_pointer() with memcpy (the buffer has no particular alignment promise
// beyond that of the element type).
//
// Thread safety: any thread; the caller keeps writes and reads of one buffer
// apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "platform/ml/foundation.h"
#include "platform/ml/ns_error.h"

namespace vellora::ml {

// Element types, with their MLMultiArrayDataType values.
enum class DataType : std::int32_t {
  Float16 = 0x10010,
  Float32 = 0x10020,
  Int32 = 0x20020,
};

// Bytes of one element.
std::size_t element_size(DataType type);

class MultiArray {
 public:
  // A new zero-filled array whose elements lie contiguous in row-major order
  // (initWithShape:dataType:error:). A negative size or an element count too
  // large to hold fails.
  static Result<MultiArray, ns::Error> create(const ns::NumberArray& shape, DataType type);

  // An array over the given bytes, which it takes over, with explicit strides
  // in elements (initWithDataPointer:shape:dataType:strides:). Fails unless
  // shape and strides have the same length, no entry is negative and every
  // element the shape reaches lies inside bytes.
  static Result<MultiArray, ns::Error> with_bytes(std::vector<std::byte> bytes,
                                                  const ns::NumberArray& shape, DataType type,
                                                  const ns::NumberArray& strides);

  const ns::NumberArray& shape() const { return storage_->shape; }
  const ns::NumberArray& strides() const { return storage_->strides; }
  DataType data_type() const { return storage_->type; }
  // The start of the element buffer, writable.
  void* data_pointer() const { return storage_->bytes.data(); }
  // Elements the shape describes (the product of its sizes).
  std::size_t count() const { return storage_->count; }
  // Whether the strides are those of a contiguous row-major layout.
  bool is_contiguous() const;

 private:
  struct Storage {
    ns::NumberArray shape;
    ns::NumberArray strides;
    DataType type;
    std::size_t count;
    std::vector<std::byte> bytes;
  };

  explicit MultiArray(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {}

  std::shared_ptr<Storage> storage_;
};

// An IEEE 754 half-precision value widened to 32 bits (exact).
float float16_to_float(std::uint16_t bits);

}  // namespace vellora::ml
