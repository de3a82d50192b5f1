// JSON reader and typed readers: any text either parses or gives an error;
// what parses writes back (compact and pretty) to text that reads as the same
// tree, and every typed reader answers without crashing. A number alone reads
// as the C library reads it, whatever its spelling: a value too small for a
// float reads as zero (or the nearest float), and only one too large is out
// of range.
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/json/json.h"

namespace {

using namespace vellora::json;

void read_every_way(const Value& value) {
  (void)read_string(value);
  (void)read_bool(value);
  (void)read_u64(value);
  (void)read_u32(value);
  (void)read_i64(value);
  (void)read_f64(value);
  (void)read_f32(value);
  (void)read_array<uint64_t>(value, read_u64);
  if (value.is_object()) {
    for (const Member& member : value.as_object()) (void)value.find(member.key);
  }
  (void)describe_unexpected(value);
}

void read_as_records(const Value& value) {
  static constexpr std::array<std::string_view, 3> fields = {"a", "b", "c"};
  for (bool all_required : {true, false}) {
    const RecordShape shape{"Sample", fields, all_required};
    auto visited = read_record(value, shape, [](size_t field, const Value& field_value) {
      FUZZ_CHECK(field < fields.size());
      read_every_way(field_value);
      return vellora::Result<void, Error>();
    });
    Value copy = value;
    auto taken = take_record(copy, shape, [](size_t, Value& field_value) {
      if (field_value.is_string()) (void)take_string(field_value);
      return vellora::Result<void, Error>();
    });
    FUZZ_CHECK(bool(visited) == bool(taken));
  }
}

void walk(const Value& value, int depth) {
  read_every_way(value);
  if (depth > 3) return;
  if (value.is_array()) {
    for (const Value& item : value.as_array()) walk(item, depth + 1);
  } else if (value.is_object()) {
    for (const Member& member : value.as_object()) walk(member.value, depth + 1);
  }
}

// The text without the blanks JSON allows around a value.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
}

// `text` is one JSON number the reader read as `value` or refused as out of
// range (value is null).
void check_number(std::string_view text, const Value* value) {
  const std::string copy(text);
  errno = 0;
  const double expected = std::strtod(copy.c_str(), nullptr);
  const bool overflow = std::isinf(expected);
  if (value == nullptr) {
    FUZZ_CHECK(overflow);
    return;
  }
  FUZZ_CHECK(!overflow);
  const Number& number = value->as_number();
  if (number.is_integer()) return;
  const double got = number.to_double();
  const bool underflow = std::fabs(expected) < DBL_MIN;
  FUZZ_CHECK(got == expected || (underflow && got == 0.0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vellora::fuzz::as_text(data, size);
  auto parsed = parse(text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().text().empty());
    const std::string_view alone = trimmed(text);
    if (parsed.error().message == "number out of range" && !alone.empty() &&
        alone.find_first_not_of("0123456789+-.eE") == std::string_view::npos) {
      check_number(alone, nullptr);
    }
    return 0;
  }
  const Value& tree = *parsed;
  if (tree.is_number()) check_number(trimmed(text), &tree);
  for (const std::string& written : {to_compact(tree), to_pretty(tree)}) {
    auto again = parse(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == tree);
  }
  walk(tree, 0);
  read_as_records(tree);
  return 0;
}
