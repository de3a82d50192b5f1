/*
 * Implements the checked access, lookup, comparison and description of JSON values. The variant's
 * active alternative is the only record of a value's type: type() derives it, and the is_ tests,
 * the accessors and describe_unexpected all build on that.
 */
#include "platform/json/value.h"

#include <cassert>

#include "base/excerpt.h"
#include "platform/json/writer.h"

namespace vellora::json {

double Number::to_double() const {
  switch (kind_) {
    // Large integers round: 18446744073709551615 becomes 18446744073709551616.0.
    case Kind::Unsigned: return static_cast<double>(unsigned_);
    case Kind::Signed: return static_cast<double>(signed_);
    case Kind::Double:
    case Kind::Single: return double_;
  }
  return double_;
}

Value::Value(Array a) : data_(std::move(a)) {}
Value::Value(Object o) : data_(std::move(o)) {}

Type Value::type() const {
  // The cast works only while the enumerators of Type stand in the same order as the variant's
  // alternatives, from monostate as Null at 0 to the member vector as Map at 5. Change both
  // together.
  return static_cast<Type>(data_.index());
}

bool Value::as_bool() const {
  // With NDEBUG the assert disappears, and a wrong type then makes std::get throw
  // std::bad_variant_access. The other accessors behave the same way.
  assert(is_bool());
  return std::get<bool>(data_);
}
const Number& Value::as_number() const {
  assert(is_number());
  return std::get<Number>(data_);
}
const std::string& Value::as_string() const {
  assert(is_string());
  return std::get<std::string>(data_);
}
std::string& Value::as_string() {
  assert(is_string());
  return std::get<std::string>(data_);
}
const Array& Value::as_array() const {
  assert(is_array());
  return std::get<Array>(data_);
}
Array& Value::as_array() {
  assert(is_array());
  return std::get<Array>(data_);
}
const Object& Value::as_object() const {
  assert(is_object());
  return std::get<Object>(data_);
}
Object& Value::as_object() {
  assert(is_object());
  return std::get<Object>(data_);
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const Member& member : as_object()) {
    // The pointer leads into this object's own vector, so it dangles once members are added or
    // removed or the value is destroyed.
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

bool Value::operator==(const Value& other) const {
  // Positions are left out, so equal content read from different places is equal. Number kinds do
  // count: Value(1.5f) is Single and differs from Value(1.5), which is Double.
  return data_ == other.data_;
}

std::string describe_unexpected(const Value& value) {
  switch (value.type()) {
    case Type::Null: return "null";
    case Type::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Number: {
      const Number& n = value.as_number();
      switch (n.kind()) {
        case Number::Kind::Unsigned: return "integer `" + std::to_string(n.unsigned_value()) + "`";
        case Number::Kind::Signed: return "integer `" + std::to_string(n.signed_value()) + "`";
        case Number::Kind::Double: return "floating point `" + format_f64(n.to_double()) + "`";
        case Number::Kind::Single:
          // The float was widened when stored; without narrowing it again, 0.1f would print as
          // 0.10000000149011612.
          return "floating point `" + format_f32(static_cast<float>(n.to_double())) + "`";
      }
      return "number";
    }
    case Type::String: return "string " + quote(excerpt(value.as_string()));
    case Type::Sequence: return "sequence";
    case Type::Map: return "map";
  }
  return "value";
}

}  // namespace vellora::json
