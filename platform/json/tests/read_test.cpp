/*
 * Checks the typed readers on text run through the real parser, so messages and positions are
 * tested together. Most cases compare one string: the full error, or "ok" for success. A small
 * record of a name and a count is read by two helpers, one copying from the tree and one moving
 * out of it, and both must give the same results. A generated record of 70 fields covers the path
 * for wide records.
 */
#include "platform/json/read.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/reader.h"

namespace vellora::json {
namespace {

// A text that does not parse is noted as a failure and gives a default Value, so the rest of the
// test still runs.
Value parsed(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(v).value() : Value();
}

template <typename T>
std::string error_of(const ReadResult<T>& r) {
  return r ? std::string("ok") : r.error().text();
}

TEST(ReadTest, PrimitiveMismatchesUseTheFixedWording) {
  EXPECT_EQ(error_of(read_string(parsed("12"))),
            "invalid type: integer `12`, expected a string at line 1 column 2");
  EXPECT_EQ(error_of(read_string(parsed("-3"))),
            "invalid type: integer `-3`, expected a string at line 1 column 2");
  EXPECT_EQ(error_of(read_string(parsed("1.0"))),
            "invalid type: floating point `1.0`, expected a string at line 1 column 3");
  EXPECT_EQ(error_of(read_string(parsed("null"))),
            "invalid type: null, expected a string at line 1 column 4");
  // Positions count the text as written: with its quotes and the backslash this string takes six
  // bytes, though it decodes to three.
  EXPECT_EQ(error_of(read_bool(parsed("\"a\\\"b\""))),
            "invalid type: string \"a\\\"b\", expected a boolean at line 1 column 6");
  EXPECT_EQ(error_of(read_u64(parsed("true"))),
            "invalid type: boolean `true`, expected u64 at line 1 column 4");
  EXPECT_EQ(error_of(read_u64(parsed("[1]"))),
            "invalid type: sequence, expected u64 at line 1 column 1");
  EXPECT_EQ(error_of(read_u64(parsed(" {}"))),
            "invalid type: map, expected u64 at line 1 column 2");
  EXPECT_EQ(error_of(read_u64(parsed("-1"))),
            "invalid value: integer `-1`, expected u64 at line 1 column 2");
  EXPECT_EQ(error_of(read_u64(parsed("2.5"))),
            "invalid type: floating point `2.5`, expected u64 at line 1 column 3");
  // The exponent alone makes this a floating point number, even though its value is whole; the
  // message shows the value and not the spelling.
  EXPECT_EQ(error_of(read_u64(parsed("1e3"))),
            "invalid type: floating point `1000.0`, expected u64 at line 1 column 3");
  // One more than the largest 32-bit value: the right kind but out of range, hence "invalid
  // value".
  EXPECT_EQ(error_of(read_u32(parsed("4294967296"))),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(error_of(read_i64(parsed("9223372036854775808"))),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(error_of(read_f32(parsed("\"x\""))),
            "invalid type: string \"x\", expected f32 at line 1 column 3");
}

TEST(ReadTest, PrimitiveValues) {
  EXPECT_EQ(*read_u32(parsed("4294967295")), 4294967295u);
  // The smallest value must be parsed together with its sign, as 9223372036854775808 alone does
  // not fit a signed 64-bit integer.
  EXPECT_EQ(*read_i64(parsed("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(*read_f32(parsed("7")), 7.0f);
  EXPECT_EQ(*read_f32(parsed("0.15")), 0.15f);
  EXPECT_EQ(*read_f64(parsed("-2")), -2.0);
  EXPECT_EQ(*read_string(parsed("\"\"")), "");
  auto list = read_array<uint64_t>(parsed("[1, 2, 3]"), read_u64);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<uint64_t>{1, 2, 3}));
  // The element's own error comes through unchanged: column 7 is the closing quote of "2", not the
  // start of the array.
  EXPECT_EQ(error_of(read_array<uint64_t>(parsed("[1, \"2\"]"), read_u64)),
            "invalid type: string \"2\", expected u64 at line 1 column 7");
  EXPECT_EQ(error_of(read_array<uint64_t>(parsed("{}"), read_u64)),
            "invalid type: map, expected a sequence at line 1 column 1");
}

// The order is part of the contract: index 0 is the name and index 1 the count, both for the
// visitors below and for records written as arrays.
constexpr std::array<std::string_view, 2> kPairFields = {"name", "count"};

struct Pair {
  std::string name;
  uint64_t count = 0;
};

// The visitor fills `pair` as fields arrive, and an error discards it whole. With `all_required`
// false, a field that is not in the text keeps its default: an empty name or a count of 0.
ReadResult<Pair> read_pair(const Value& value, bool all_required = true) {
  Pair pair;
  auto read = read_record(value, {"Pair", kPairFields, all_required},
                          [&](size_t field, const Value& v) -> Result<void, Error> {
                            if (field == 0) {
                              auto s = read_string(v);
                              if (!s) return std::move(s).error();
                              pair.name = *s;
                            } else {
                              auto n = read_u64(v);
                              if (!n) return std::move(n).error();
                              pair.count = *n;
                            }
                            return {};
                          });
  if (!read) return std::move(read).error();
  return pair;
}

TEST(ReadTest, RecordsAsObjectsOrArrays) {
  // The fields come in reverse order with an unknown key between them, whose nested value must be
  // skipped without reaching the visitor.
  auto object = read_pair(parsed(R"({"count": 3, "extra": {"deep": [1]}, "name": "a"})"));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->name, "a");
  EXPECT_EQ(object->count, 3u);
  auto array = read_pair(parsed(R"(["b", 4])"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->name, "b");
  EXPECT_EQ(array->count, 4u);
}

TEST(ReadTest, RecordErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"name": "a"})", "missing field `count` at line 1 column 13"},
      {R"({"count": 1})", "missing field `name` at line 1 column 12"},
      {R"({"name": "a", "name": "b", "count": 1})", "duplicate field `name` at line 1 column 20"},
      {R"({"name": 1, "count": 1})",
       "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"(["a"])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
      {R"(["a", 1, 2])",
       "invalid length 3, expected struct Pair with 2 elements at line 1 column 11"},
      {R"("a")", "invalid type: string \"a\", expected struct Pair at line 1 column 3"},
      {"\n 7", "invalid type: integer `7`, expected struct Pair at line 2 column 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(read_pair(parsed(c.text))), c.error) << c.text;
  }
}

TEST(ReadTest, OptionalFieldsAllowShortArraysButNotLongOnes) {
  // Neither field is present, and that is no error here: the visitor is never called.
  EXPECT_TRUE(read_pair(parsed(R"({})"), false));
  EXPECT_TRUE(read_pair(parsed(R"(["a"])"), false));
  EXPECT_EQ(error_of(read_pair(parsed(R"(["a", 1, 2])"), false)),
            "invalid length 3, expected struct Pair with 2 elements at line 1 column 11");
}

TEST(ReadTest, ErrorsOnBuiltValuesHaveNoPosition) {
  // The value is built in code and has no span, so the text stops after the message.
  EXPECT_EQ(error_of(read_string(Value(5))), "invalid type: integer `5`, expected a string");
}

// The same record read through take_record, moving the name out of the tree.
ReadResult<Pair> take_pair(Value& value, bool all_required = true) {
  Pair pair;
  auto read = take_record(value, {"Pair", kPairFields, all_required},
                          [&](size_t field, Value& v) -> Result<void, Error> {
                            if (field == 0) {
                              auto s = take_string(v);
                              if (!s) return std::move(s).error();
                              // Moves the text on from the result; take_string has already taken
                              // it out of the tree.
                              pair.name = std::move(s).value();
                            } else {
                              auto n = read_u64(v);
                              if (!n) return std::move(n).error();
                              pair.count = *n;
                            }
                            return {};
                          });
  if (!read) return std::move(read).error();
  return pair;
}

TEST(ReadTest, TakeRecordReadsAndFailsAsReadRecord) {
  const char* const texts[] = {
      R"({"count": 3, "extra": {"deep": [1]}, "name": "a"})",
      R"(["b", 4])",
      R"({"name": "a"})",
      R"({"count": 1})",
      R"({"name": "a", "name": "b", "count": 1})",
      R"({"name": "a", "count": 1, "name": "b"})",
      R"({"name": 1, "count": 1})",
      R"({"name": "a", "count": -1})",
      R"(["a"])",
      R"(["a", 1, 2])",
      R"([])",
      R"({})",
      R"("a")",
      "\n 7",
      "null",
  };
  for (const bool all_required : {true, false}) {
    for (const char* text : texts) {
      const Value original = parsed(text);
      // take_pair may empty its tree, so it works on a copy and leaves `original` whole for
      // read_pair.
      Value owned = original;
      const auto read = read_pair(original, all_required);
      const auto taken = take_pair(owned, all_required);
      EXPECT_EQ(error_of(taken), error_of(read)) << text;
      // Values are compared only when both succeed. Which texts succeed depends on the flag: `{}`
      // and `[]` fail when all fields are required and pass otherwise.
      if (read && taken) {
        EXPECT_EQ(taken->name, read->name) << text;
        EXPECT_EQ(taken->count, read->count) << text;
      }
    }
  }
}

TEST(ReadTest, TakeRecordMovesTextOutOfTheTree) {
  const std::string long_name(200, 'x');
  Value owned = parsed(R"({"name": ")" + long_name + R"(", "count": 2})");
  auto taken = take_pair(owned);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->name, long_name);
  // Only the text is gone: the member is still found under its key and is still a string, now
  // empty.
  const Value* left = owned.find("name");
  ASSERT_NE(left, nullptr);
  ASSERT_TRUE(left->is_string());
  EXPECT_EQ(left->as_string(), "");
}

TEST(ReadTest, TakeStringFailsAsReadString) {
  // One text for each kind of value; the last one is a string, so that success is compared too.
  const char* const texts[] = {"5", "-2", "1.5", "true", "null", "[]", "{}", R"("ok")"};
  for (const char* text : texts) {
    const Value original = parsed(text);
    Value owned = original;
    EXPECT_EQ(error_of(take_string(owned)), error_of(read_string(original))) << text;
  }
  Value five(5);
  EXPECT_EQ(error_of(take_string(five)), "invalid type: integer `5`, expected a string");
  Value text("abc");
  EXPECT_EQ(*take_string(text), "abc");
}

// Records of more fields than the reader tracks on the stack.
TEST(ReadTest, WideRecordsFindMissingAndDuplicateFields) {
  // 70 is more than the 64 fields tracked on the stack, so the marks for this record are kept in
  // the vector.
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) names.push_back("f" + std::to_string(i));
  // These are views into `names`, which must stay alive and unchanged as long as `fields` and
  // `shape` are used.
  const std::vector<std::string_view> fields(names.begin(), names.end());
  const RecordShape shape{"Wide", fields, true};
  // Writes every field with its own index as the value, except the one at `skip`. An index past
  // the end, such as 99, skips nothing.
  const auto object_text = [&](size_t skip, bool repeat_last) {
    std::string text = "{";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i == skip) continue;
      if (text.size() > 1) text += ", ";
      text += "\"" + names[i] + "\": " + std::to_string(i);
    }
    // The repeated field has the value 0, which the visitor would report as a wrong field. The
    // expected duplicate error therefore also shows that the check comes before the visit.
    if (repeat_last) text += ", \"f69\": 0";
    return text + "}";
  };
  const auto read_wide = [&](const std::string& text) {
    Value value = parsed(text);
    std::vector<size_t> visited;
    auto read = take_record(value, shape, [&](size_t field, Value& v) -> Result<void, Error> {
      visited.push_back(field);
      // Since each value equals its field's index, this proves that the key was matched to the
      // right index.
      if (read_u64(v).value() != field) return Error{"wrong field", v.end()};
      return {};
    });
    return std::make_pair(read ? std::string("ok") : read.error().text(), visited.size());
  };
  EXPECT_EQ(read_wide(object_text(99, false)), std::make_pair(std::string("ok"), size_t{70}));
  // Field 66 lies beyond the first 64, so its mark is missing from the vector and not from the
  // stack array. The text is one line of plain ASCII, so its size is the column of the closing
  // brace.
  const std::string missing = object_text(66, false);
  EXPECT_EQ(read_wide(missing).first,
            "missing field `f66` at line 1 column " + std::to_string(missing.size()));
  // The first 22 characters are the message up to the blank after the field name; the position is
  // left out of the comparison.
  EXPECT_EQ(read_wide(object_text(99, true)).first.substr(0, 22), "duplicate field `f69` ");
}

}  // namespace
}  // namespace vellora::json
