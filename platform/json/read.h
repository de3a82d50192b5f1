// Typed readers: take one Value and give a C++ value or an Error in the
// reader's fixed wording:
//   "invalid type: {unexpected}, expected {expectation}"
//   "invalid value: {unexpected}, expected {expectation}"
//   "invalid length {n}, expected {expectation}"
//   "missing field `{name}`", "duplicate field `{name}`"
// An error on a scalar points at the scalar's last character; one on an array
// or object at its opening bracket.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/json/error.h"
#include "platform/json/value.h"

namespace vellora::json {

template <typename T>
using ReadResult = Result<T, Error>;

Error invalid_type(const Value& value, std::string_view expectation);
Error invalid_value(const Value& value, std::string_view expectation);
Error invalid_length(size_t length, std::string_view expectation, Position where);

ReadResult<std::string> read_string(const Value& value);  // expects "a string"
// As read_string, but moves the text out of `value` (left an empty string).
ReadResult<std::string> take_string(Value& value);
ReadResult<bool> read_bool(const Value& value);  // expects "a boolean"
// Whole numbers: a JSON integer without fraction or exponent, in range.
ReadResult<uint64_t> read_u64(const Value& value);
ReadResult<uint32_t> read_u32(const Value& value);
ReadResult<int64_t> read_i64(const Value& value);
// Any JSON number; integers converted to the nearest float. f32 goes through
// the 64-bit value, as the number is parsed.
ReadResult<double> read_f64(const Value& value);
ReadResult<float> read_f32(const Value& value);

// An array whose every element is read with `element`.
template <typename T>
ReadResult<std::vector<T>> read_array(const Value& value,
                                      const std::function<ReadResult<T>(const Value&)>& element) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<T> out;
  out.reserve(value.as_array().size());
  for (const Value& item : value.as_array()) {
    auto read = TRY(element(item));
    out.push_back(std::move(read));
  }
  return out;
}

// How a record (a struct) may be written: an object with its fields in any
// order (unknown keys skipped, each field at most once), or an array of the
// fields in declaration order.
struct RecordShape {
  std::string_view name;  // "Script": expectations read "struct Script"
  std::span<const std::string_view> fields;
  // When true every field must be present, and an array must have exactly
  // one element per field. When false, missing fields are left to the caller
  // and an array may be shorter (but not longer).
  bool all_required = true;
};

// Called once per field present, with its index in `fields`.
using FieldVisitor = std::function<Result<void, Error>(size_t field, const Value& value)>;

Result<void, Error> read_record(const Value& value, const RecordShape& shape,
                                const FieldVisitor& visit);

// read_record for a tree the caller owns: the visitor may move out of each
// field (e.g. with take_string). Same checks, order and errors. A name of its
// own, so that passing a FieldVisitor with a non-const tree stays unambiguous.
using MutableFieldVisitor = std::function<Result<void, Error>(size_t field, Value& value)>;

Result<void, Error> take_record(Value& value, const RecordShape& shape,
                                const MutableFieldVisitor& visit);

}  // namespace vellora::json
