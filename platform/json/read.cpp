/*
 * Turns JSON values into C++ values, or into errors that name what was found, what was expected
 * and where. The scalar readers check the kind first and the range second, so a wrong kind gives
 * an invalid type and a number that does not fit gives an invalid value. Both record readers run
 * one template that matches members to field indexes and hands each to the caller's visitor. The
 * first error, whether from a check here or from the visitor, ends the reading.
 */
#include "platform/json/read.h"

#include <limits>

#include "base/excerpt.h"

namespace vellora::json {
namespace {

// For `[1]` at the start of a text this gives column 1, for `true` column 4.
Position where_of(const Value& value) {
  return value.is_array() || value.is_object() ? value.start() : value.end();
}

// One body for both record readers; `V` is Value or const Value.
template <typename V, typename Visitor>
Result<void, Error> read_record_of(V& value, const RecordShape& shape, const Visitor& visit) {
  const size_t count = shape.fields.size();
  if (value.is_array()) {
    auto& items = value.as_array();
    // With two fields, three elements are always refused; one element is refused only when all
    // fields are required.
    if (items.size() > count || (shape.all_required && items.size() < count)) {
      const std::string expectation =
          "struct " + std::string(shape.name) + " with " + std::to_string(count) + " elements";
      // A wrong length points at the closing bracket, not the opening one: column 5 for `["a"]`.
      return invalid_length(items.size(), expectation, value.end());
    }
    for (size_t i = 0; i < items.size(); ++i) {
      auto visited = visit(i, items[i]);
      if (!visited) return visited;
    }
    return {};
  }
  if (!value.is_object()) return invalid_type(value, "struct " + std::string(shape.name));

  // Records have a handful of fields: a bit set on the stack beyond that
  // would buy nothing, so only the common case avoids the heap.
  constexpr size_t kInline = 64;
  bool inline_seen[kInline] = {};
  // At 64 fields or fewer this vector has size zero and the array above keeps the marks; at 70
  // fields the vector keeps them all.
  std::vector<bool> heap_seen(count > kInline ? count : 0, false);
  const auto seen = [&](size_t i) -> bool {
    return count > kInline ? heap_seen[i] : inline_seen[i];
  };
  const auto mark = [&](size_t i) {
    if (count > kInline)
      heap_seen[i] = true;
    else
      inline_seen[i] = true;
  };
  // Members are visited in the order of the text, not of the fields. An error can come after
  // earlier fields were already delivered, so the caller must drop what its visitor has gathered.
  for (auto& member : value.as_object()) {
    size_t field = count;
    for (size_t i = 0; i < count; ++i) {
      if (shape.fields[i] == member.key) {
        field = i;
        break;
      }
    }
    if (field == count) continue;  // unknown keys are skipped with their values
    // Checked before the visit, so a repeated key never overwrites the value delivered first. The
    // position is the end of the second key.
    if (seen(field)) return Error{"duplicate field `" + excerpt(member.key) + "`", member.key_end};
    mark(field);
    auto visited = visit(field, member.value);
    if (!visited) return visited;
  }
  // Only the first missing field in declaration order is reported, at the closing brace.
  if (shape.all_required) {
    for (size_t i = 0; i < count; ++i) {
      if (!seen(i))
        return Error{"missing field `" + std::string(shape.fields[i]) + "`", value.end()};
    }
  }
  return {};
}

}  // namespace

Error invalid_type(const Value& value, std::string_view expectation) {
  return {"invalid type: " + describe_unexpected(value) + ", expected " + std::string(expectation),
          where_of(value)};
}

Error invalid_value(const Value& value, std::string_view expectation) {
  return {"invalid value: " + describe_unexpected(value) + ", expected " + std::string(expectation),
          where_of(value)};
}

Error invalid_length(size_t length, std::string_view expectation, Position where) {
  return {"invalid length " + std::to_string(length) + ", expected " + std::string(expectation),
          where};
}

ReadResult<std::string> read_string(const Value& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.as_string();
}

// The kind is checked before the move, so a value that is not a string is left as it was.
ReadResult<std::string> take_string(Value& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return std::move(value.as_string());
}

ReadResult<bool> read_bool(const Value& value) {
  if (!value.is_bool()) return invalid_type(value, "a boolean");
  return value.as_bool();
}

ReadResult<uint64_t> read_u64(const Value& value) {
  if (!value.is_number() || !value.as_number().is_integer()) return invalid_type(value, "u64");
  const Number& n = value.as_number();
  // `-1` passes the check above and ends here as an invalid value, while `2.5` and `1e3` have
  // already failed as the wrong type.
  if (n.kind() == Number::Kind::Signed) return invalid_value(value, "u64");
  return n.unsigned_value();
}

ReadResult<uint32_t> read_u32(const Value& value) {
  if (!value.is_number() || !value.as_number().is_integer()) return invalid_type(value, "u32");
  const Number& n = value.as_number();
  if (n.kind() == Number::Kind::Signed || n.unsigned_value() > std::numeric_limits<uint32_t>::max())
    return invalid_value(value, "u32");
  return static_cast<uint32_t>(n.unsigned_value());
}

ReadResult<int64_t> read_i64(const Value& value) {
  if (!value.is_number() || !value.as_number().is_integer()) return invalid_type(value, "i64");
  const Number& n = value.as_number();
  if (n.kind() == Number::Kind::Signed) return n.signed_value();
  // Compared as unsigned before the cast: 9223372036854775808 is one too many and would turn
  // negative if converted first.
  if (n.unsigned_value() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return invalid_value(value, "i64");
  return static_cast<int64_t>(n.unsigned_value());
}

ReadResult<double> read_f64(const Value& value) {
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.as_number().to_double();
}

ReadResult<float> read_f32(const Value& value) {
  if (!value.is_number()) return invalid_type(value, "f32");
  return static_cast<float>(value.as_number().to_double());
}

Result<void, Error> read_record(const Value& value, const RecordShape& shape,
                                const FieldVisitor& visit) {
  return read_record_of(value, shape, visit);
}

// Here `V` is Value, so the visitor gets mutable elements and members. After an error the tree may
// be partly emptied, because fields visited earlier may have been moved out.
Result<void, Error> take_record(Value& value, const RecordShape& shape,
                                const MutableFieldVisitor& visit) {
  return read_record_of(value, shape, visit);
}

}  // namespace vellora::json
