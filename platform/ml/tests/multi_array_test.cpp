/*
 * Checks how multi-arrays are created, shared and validated, how half-precision values widen to
 * float, and how a dictionary provider looks up features. Shapes and strides are counted in
 * elements, while buffer sizes are in bytes, so the tables convert between the two with the four
 * bytes of a Float32. Array contents are read and written through the raw data pointer with
 * memcpy.
 */
#include "platform/ml/multi_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/ml/feature.h"

namespace vellora::ml {
namespace {

// Unwraps the number objects into plain integers, so that shapes and strides can be compared with
// integer lists.
std::vector<std::int64_t> values(const ns::NumberArray& array) {
  std::vector<std::int64_t> out;
  for (const ns::Number& n : array) out.push_back(n.integer_value());
  return out;
}

TEST(MultiArray, CreateGivesZeroFilledRowMajorArray) {
  auto array = MultiArray::create(ns::numbers({1, 3, 401}), DataType::Float32);
  ASSERT_TRUE(array);
  EXPECT_EQ(values(array->shape()), (std::vector<std::int64_t>{1, 3, 401}));
  // Each stride is the product of the sizes after it: 3 * 401 = 1203, then 401, then 1.
  EXPECT_EQ(values(array->strides()), (std::vector<std::int64_t>{1203, 401, 1}));
  EXPECT_EQ(array->count(), 1203u);
  EXPECT_EQ(array->data_type(), DataType::Float32);
  EXPECT_TRUE(array->is_contiguous());
  // Filled with ones beforehand, so the zeros checked below must have come from the array and not
  // from the fresh vector.
  std::vector<float> read(1203, 1.0f);
  std::memcpy(read.data(), array->data_pointer(), read.size() * sizeof(float));
  for (float v : read) ASSERT_EQ(v, 0.0f);
}

TEST(MultiArray, CopiesShareOneBuffer) {
  auto array = MultiArray::create(ns::numbers({1}), DataType::Int32);
  ASSERT_TRUE(array);
  // Writing through the copy and reading through the original shows that copying the object does
  // not copy the elements. Code that needs an independent array has to copy the data itself.
  MultiArray copy = *array;
  const std::int32_t seven = 7;
  std::memcpy(copy.data_pointer(), &seven, sizeof seven);
  std::int32_t read = 0;
  std::memcpy(&read, array->data_pointer(), sizeof read);
  EXPECT_EQ(read, 7);
}

TEST(MultiArray, CreateRejectsNegativeAndOversizedShapes) {
  auto negative = MultiArray::create(ns::numbers({1, -2}), DataType::Float32);
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().domain(), "com.apple.CoreML");
  EXPECT_EQ(negative.error().localized_description(), "The shape [1, -2] has a negative size.");

  // The product of the two sizes does not fit in 64 bits, so the count has to be checked before it
  // is used; a wrapped product could pass for a small array.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  auto huge = MultiArray::create(ns::numbers({big, big}), DataType::Float16);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().localized_description(), "The shape [" + std::to_string(big) + ", " +
                                                      std::to_string(big) +
                                                      "] holds too many elements.");
}

TEST(MultiArray, WithBytesChecksThatEveryElementLiesInTheBuffer) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::initializer_list<std::int64_t> shape;
    std::initializer_list<std::int64_t> strides;
    bool accepted;
  };
  // The highest element index is the sum of (size - 1) * stride over the dimensions. For the
  // packed case that is 0 * 6 + 1 * 3 + 2 * 1 = 5, so six floats or 24 bytes are needed and 20 are
  // refused. The transposed strides also reach 1 * 1 + 2 * 2 = 5. A size of zero means there are
  // no elements, so an empty buffer is enough.
  const Case cases[] = {
      {"packed", 24, {1, 2, 3}, {6, 3, 1}, true},
      // The last element reached is at 1 * 5 + 2 * 1 = 7: eight elements needed.
      {"padded frames", 4 * 8, {1, 2, 3}, {10, 5, 1}, true},
      {"padded frames, one short", 4 * 7, {1, 2, 3}, {10, 5, 1}, false},
      {"transposed", 24, {1, 2, 3}, {6, 1, 2}, true},
      {"one short", 20, {1, 2, 3}, {6, 3, 1}, false},
      {"rank mismatch", 24, {1, 2, 3}, {3, 1}, false},
      {"negative stride", 24, {1, 2, 3}, {6, -3, 1}, false},
      {"negative size", 24, {1, -2, 3}, {6, 3, 1}, false},
      {"empty shape entry", 0, {1, 0, 3}, {0, 3, 1}, true},
  };
  for (const Case& c : cases) {
    auto array = MultiArray::with_bytes(std::vector<std::byte>(c.bytes), ns::numbers(c.shape),
                                        DataType::Float32, ns::numbers(c.strides));
    EXPECT_EQ(static_cast<bool>(array), c.accepted) << c.name;
  }
}

TEST(MultiArray, ContiguityIgnoresStridesOfSingleEntryDimensions) {
  // The first dimension has one entry, so its stride of 99 is never multiplied by anything but
  // zero and leaves no gap.
  auto packed = MultiArray::with_bytes(std::vector<std::byte>(24), ns::numbers({1, 2, 3}),
                                       DataType::Float32, ns::numbers({99, 3, 1}));
  ASSERT_TRUE(packed);
  EXPECT_TRUE(packed->is_contiguous());
  // Rows of three elements start four apart, which leaves an unused element between them. The
  // buffer is large enough, so the array is accepted but is not contiguous.
  auto padded = MultiArray::with_bytes(std::vector<std::byte>(32), ns::numbers({1, 2, 3}),
                                       DataType::Float32, ns::numbers({8, 4, 1}));
  ASSERT_TRUE(padded);
  EXPECT_FALSE(padded->is_contiguous());
}

TEST(Float16, WidensEveryKindOfValueExactly) {
  struct Case {
    std::uint16_t bits;
    float expected;
  };
  // Expected values follow from the bit fields. For 0x563E the exponent field is 21 and the
  // fraction 574, giving 2^(21 - 15) * (1 + 574 / 1024) = 99.875. Subnormals have no implied
  // leading one: 0x0001 is 2^-24.
  const Case cases[] = {
      {0x0000, 0.0f},
      {0x3C00, 1.0f},
      {0xC000, -2.0f},
      {0x3555, 0.333251953125f},
      {0x563E, 99.875f},                  // nearest half to 99.9
      {0x7BFF, 65504.0f},                 // largest finite
      {0x0400, 6.103515625e-05f},         // smallest normal
      {0x0001, 5.9604644775390625e-08f},  // smallest subnormal
      {0x83FF, -6.097555160522461e-05f},  // largest negative subnormal
      {0x7C00, std::numeric_limits<float>::infinity()},
      {0xFC00, -std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(float16_to_float(c.bits), c.expected) << std::hex << c.bits;
  }
  // These two cannot go in the table: NaN is unequal even to itself, and negative zero compares
  // equal to positive zero, so a lost sign would go unnoticed.
  EXPECT_TRUE(std::isnan(float16_to_float(0x7E00)));
  EXPECT_TRUE(std::signbit(float16_to_float(0x8000)));
}

TEST(DictionaryFeatureProvider, FindsValuesByName) {
  auto array = MultiArray::create(ns::numbers({1}), DataType::Int32);
  ASSERT_TRUE(array);
  DictionaryFeatureProvider provider({{"length", FeatureValue::with_multi_array(*array)},
                                      {"other", FeatureValue::undefined(FeatureType::Invalid)}});
  EXPECT_EQ(provider.feature_names(), (std::vector<std::string>{"length", "other"}));
  auto length = provider.feature_value_for_name("length");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->type(), FeatureType::MultiArray);
  EXPECT_TRUE(length->multi_array_value());
  auto other = provider.feature_value_for_name("other");
  ASSERT_TRUE(other);
  // A name that is present with an undefined value gives a feature without an array, whereas an
  // unknown name gives no feature at all.
  EXPECT_FALSE(other->multi_array_value());
  EXPECT_FALSE(provider.feature_value_for_name("enc_len"));
}

}  // namespace
}  // namespace vellora::ml
