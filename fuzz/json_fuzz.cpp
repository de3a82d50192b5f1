// JSON reader and typed readers: any text either parses or gives an error;
// what parses writes back (compact and pretty) to text that reads as the same
// tree, and every typed reader answers without crashing.
#include <array>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = parse(vellora::fuzz::as_text(data, size));
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().text().empty());
    return 0;
  }
  const Value& tree = *parsed;
  for (const std::string& text : {to_compact(tree), to_pretty(tree)}) {
    auto again = parse(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == tree);
  }
  walk(tree, 0);
  read_as_records(tree);
  return 0;
}
