// A JSON value tree that remembers where each value was read.
//
// Objects keep their members in source order, duplicates included, so that
// record readers can report a repeated key. Numbers keep their JSON kind
// (unsigned, signed or floating point); a value built from a 32-bit float is
// written back as the shortest text of that float.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellora::json {

// 1-based line and column of one character; line 0 means "not read from text".
struct Position {
  uint32_t line = 0;
  uint32_t column = 0;

  bool known() const { return line != 0; }
  bool operator==(const Position&) const = default;
};

class Number {
 public:
  enum class Kind { Unsigned, Signed, Double, Single };

  static Number from_unsigned(uint64_t v) { return Number(Kind::Unsigned, v, 0, 0.0); }
  // Non-negative values are kept as unsigned, as a reader would give them.
  static Number from_signed(int64_t v) {
    return v >= 0 ? from_unsigned(static_cast<uint64_t>(v)) : Number(Kind::Signed, 0, v, 0.0);
  }
  static Number from_double(double v) { return Number(Kind::Double, 0, 0, v); }
  static Number from_single(float v) { return Number(Kind::Single, 0, 0, v); }

  Kind kind() const { return kind_; }
  bool is_integer() const { return kind_ == Kind::Unsigned || kind_ == Kind::Signed; }
  uint64_t unsigned_value() const { return unsigned_; }
  int64_t signed_value() const { return signed_; }
  // The number as a 64-bit float (integers rounded to the nearest one).
  double to_double() const;

  bool operator==(const Number&) const = default;

 private:
  Number(Kind kind, uint64_t u, int64_t s, double d)
      : kind_(kind), unsigned_(u), signed_(s), double_(d) {}

  Kind kind_;
  uint64_t unsigned_;
  int64_t signed_;
  double double_;
};

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Type { Null, Bool, Number, String, Sequence, Map };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t);
  Value(bool b);
  Value(int v);
  Value(unsigned v);
  Value(long v);
  Value(unsigned long v);
  Value(long long v);
  Value(unsigned long long v);
  Value(double v);
  Value(float v);
  Value(Number n);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);

  Type type() const;
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_number() const { return type() == Type::Number; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Sequence; }
  bool is_object() const { return type() == Type::Map; }

  // Accessors; calling the wrong one is a programming error.
  bool as_bool() const;
  const Number& as_number() const;
  const std::string& as_string() const;
  // Mutable, so a reader can move the text out of a tree it owns.
  std::string& as_string();
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // The first member named `key`, or nullptr (also when this is not an object).
  const Value* find(std::string_view key) const;

  // Where the value starts (its first character) and ends (its last character)
  // in the text it was read from.
  Position start() const { return start_; }
  Position end() const { return end_; }
  void set_span(Position start, Position end) {
    start_ = start;
    end_ = end;
  }

  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, Number, std::string, std::vector<Value>, std::vector<Member>>
      data_;
  Position start_{};
  Position end_{};
};

struct Member {
  std::string key;
  Value value;
  Position key_end{};  // last character of the key's closing quote

  bool operator==(const Member& other) const { return key == other.key && value == other.value; }
};

// Defined here, where Member is complete: each constructor may destroy the
// variant, which holds a vector of members.
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data_(b) {}
inline Value::Value(int v) : data_(Number::from_signed(v)) {}
inline Value::Value(unsigned v) : data_(Number::from_unsigned(v)) {}
inline Value::Value(long v) : data_(Number::from_signed(v)) {}
inline Value::Value(unsigned long v) : data_(Number::from_unsigned(v)) {}
inline Value::Value(long long v) : data_(Number::from_signed(v)) {}
inline Value::Value(unsigned long long v) : data_(Number::from_unsigned(v)) {}
inline Value::Value(double v) : data_(Number::from_double(v)) {}
inline Value::Value(float v) : data_(Number::from_single(v)) {}
inline Value::Value(Number n) : data_(n) {}
inline Value::Value(std::string s) : data_(std::move(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}

// Short description of a value for "invalid type" messages:
// `null`, `boolean \`true\``, `integer \`5\``, `floating point \`1.5\``,
// `string "abc"`, `sequence`, `map`.
std::string describe_unexpected(const Value& value);

}  // namespace vellora::json
