/*
 * Creates multi-arrays, validates their layouts and widens half-precision values. Both factories
 * first run the shape through element_count, which rejects negative sizes and totals too large to
 * address. One then derives row-major strides and allocates the buffer, while the other checks
 * that the caller's strides stay inside the caller's bytes. The result is a shared storage block
 * that copies of the array point to.
 */
#include "platform/ml/multi_array.h"

#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "platform/ml/model_error.h"

namespace vellora::ml {
namespace {

// Also used for strides in the error messages. An empty list gives "[]".
std::string shape_text(const ns::NumberArray& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i].integer_value());
  }
  return text + "]";
}

bool checked_multiply(std::size_t a, std::size_t b, std::size_t& out) {
  // Dividing the maximum by a tests for overflow without causing it; the check on a avoids
  // division by zero. On failure out keeps its old value.
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
  out = a * b;
  return true;
}

// Sizes as unsigned values and their product; fails on a negative size or a
// product (in bytes) too large to hold.
Result<std::size_t, ns::Error> element_count(const ns::NumberArray& shape, DataType type) {
  // Starting from 1 gives an empty shape one element, a scalar.
  std::size_t count = 1;
  for (const ns::Number& size : shape) {
    if (size.integer_value() < 0) {
      return fail(model_error(ModelErrorCode::Generic,
                              "The shape " + shape_text(shape) + " has a negative size."));
    }
    std::size_t bytes = 0;
    // The total is checked in bytes as well as in elements, so that a later count * element_size
    // cannot wrap.
    if (!checked_multiply(count, static_cast<std::size_t>(size.integer_value()), count) ||
        !checked_multiply(count, element_size(type), bytes) ||
        bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
      return fail(model_error(ModelErrorCode::Generic,
                              "The shape " + shape_text(shape) + " holds too many elements."));
    }
  }
  return count;
}

}  // namespace

std::size_t element_size(DataType type) {
  switch (type) {
    case DataType::Float16: return 2;
    case DataType::Float32: return 4;
    case DataType::Int32: return 4;
  }
  // Reached only by a value outside the enum.
  return 4;
}

Result<MultiArray, ns::Error> MultiArray::create(const ns::NumberArray& shape, DataType type) {
  auto count = TRY(element_count(shape, type));
  ns::NumberArray strides(shape.size(), ns::Number::with_integer(1));
  std::int64_t stride = 1;
  // Works from the last dimension back, each stride being the product of the sizes after it: shape
  // [1, 128, 401] gives strides [51328, 401, 1].
  for (std::size_t i = shape.size(); i-- > 0;) {
    strides[i] = ns::Number::with_integer(stride);
    // Cannot overflow: the product of the sizes fits (checked above), or a
    // size is 0 and every later stride is 0 too.
    stride *= shape[i].integer_value();
  }
  try {
    // The shape is copied rather than moved into the storage, so the handler below can still print
    // it.
    auto storage =
        std::make_shared<Storage>(Storage{shape, std::move(strides), type, count,
                                          std::vector<std::byte>(count * element_size(type))});
    return MultiArray(std::move(storage));
  } catch (const std::bad_alloc&) {
    return fail(model_error(ModelErrorCode::Generic,
                            "No memory for an array of shape " + shape_text(shape) + "."));
  }
}

Result<MultiArray, ns::Error> MultiArray::with_bytes(std::vector<std::byte> bytes,
                                                     const ns::NumberArray& shape, DataType type,
                                                     const ns::NumberArray& strides) {
  if (shape.size() != strides.size()) {
    return fail(model_error(ModelErrorCode::Generic, "The strides " + shape_text(strides) +
                                                         " do not match the shape " +
                                                         shape_text(shape) + "."));
  }
  auto count = TRY(element_count(shape, type));
  // A positive count means that every size is at least 1, so size - 1 below cannot turn negative
  // before its cast to unsigned.
  if (count > 0) {
    // Offset of the last element the shape reaches, in elements.
    std::size_t last = 0;
    // Sums (size - 1) * stride over the dimensions. Shape [2, 3] with strides [4, 1] reaches 1*4 +
    // 2*1 = 6, so 7 elements are needed, or 28 bytes of Float32. The test last + step < last
    // catches unsigned wrap-around in the sum.
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const std::int64_t stride = strides[i].integer_value();
      std::size_t step = 0;
      if (stride < 0 ||
          !checked_multiply(static_cast<std::size_t>(shape[i].integer_value() - 1),
                            static_cast<std::size_t>(stride), step) ||
          last + step < last) {
        return fail(model_error(ModelErrorCode::Generic,
                                "The strides " + shape_text(strides) + " are not usable."));
      }
      last += step;
    }
    std::size_t needed = 0;
    // Without the first test, last + 1 could wrap to 0 and any buffer would seem large enough.
    if (last == std::numeric_limits<std::size_t>::max() ||
        !checked_multiply(last + 1, element_size(type), needed) || needed > bytes.size()) {
      return fail(model_error(ModelErrorCode::Generic,
                              "The buffer of " + std::to_string(bytes.size()) +
                                  " bytes is too small for the shape " + shape_text(shape) +
                                  " with strides " + shape_text(strides) + "."));
    }
  }
  auto storage = std::make_shared<Storage>(Storage{shape, strides, type, count, std::move(bytes)});
  return MultiArray(std::move(storage));
}

bool MultiArray::is_contiguous() const {
  std::int64_t expected = 1;
  for (std::size_t i = shape().size(); i-- > 0;) {
    const std::int64_t size = shape()[i].integer_value();
    // The stride of a dimension of size 1 is ignored, since its index never leaves 0: shape [1, 3]
    // with strides [99, 1] counts as contiguous. Model::prediction relies on a true result to pass
    // the buffer on without repacking.
    if (size > 1 && strides()[i].integer_value() != expected) return false;
    expected *= size;
  }
  return true;
}

float float16_to_float(std::uint16_t bits) {
  const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
  const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
  const std::uint32_t mantissa = bits & 0x3FFu;
  if (exponent == 0) {
    // Zero or subnormal: mantissa x 2^-24, exact in 32 bits.
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    // Negating, rather than returning the magnitude alone, also preserves negative zero.
    return sign != 0 ? -magnitude : magnitude;
  }
  if (exponent == 0x1F) {
    // Infinity or NaN, payload kept.
    return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  }
  // The exponent bias goes from 15 to 127, hence 112, and the 10-bit mantissa moves up 13 places
  // to fill 23 bits. For 0x3C00 the exponent 15 becomes 127, which is 1.0; 0xC000 gives -2.0.
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

}  // namespace vellora::ml
