/*
 * Converts the appearance settings between the record, its JSON forms and the settings file.
 * Loading runs from bytes through the parser and read_appearance to clamping, and a failure at any
 * stage gives the complete defaults. Storing clamps first, then replaces the file with the pretty
 * text. Both directions share the name tables below, whose order ties JSON names to enumerators
 * and record members.
 */
#include "state/appearance.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/files/whole_file.h"
#include "platform/json/json.h"
#include "state/durable_file.h"

namespace vellora {
namespace {

// The position of a name here is the field number that read_appearance switches on, so reordering
// this list without the switch would send values to the wrong members.
constexpr std::array<std::string_view, 9> kFields = {
    "font_size", "line_height",       "margin",          "font",        "align",
    "bold",      "mirror_horizontal", "mirror_vertical", "reading_line"};

// Both name tables follow the order of their enums, because indexes are cast to enumerators and
// back: "serif" is index 1 and so is Font::Serif.
constexpr std::array<std::string_view, 3> kFontNames = {"sans", "serif", "mono"};
constexpr std::array<std::string_view, 2> kAlignNames = {"start", "center"};

float clamp_number(float value, float low, float high, float fallback) {
  // NaN compares false with both bounds and would pass through unchanged, so it is tested first.
  // An infinity simply ends at the nearest bound.
  if (std::isnan(value)) return fallback;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// The index of the name a value gives: a string naming one, or an object
// with exactly one member named so whose value is null.
template <size_t N>
std::optional<size_t> variant_index(const json::Value& value,
                                    const std::array<std::string_view, N>& names) {
  // Points into the value instead of copying the text. The string "serif" and the object {"serif":
  // null} both give 1, while {"serif": 1} leaves the pointer null and gives none.
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = &value.as_string();
  } else if (value.is_object() && value.as_object().size() == 1 &&
             value.as_object().front().value.is_null()) {
    name = &value.as_object().front().key;
  }
  if (name == nullptr) return std::nullopt;
  for (size_t i = 0; i < N; ++i) {
    if (*name == names[i]) return i;
  }
  return std::nullopt;
}

json::Value appearance_value(const Appearance& a) {
  json::Object members;
  members.reserve(kFields.size());
  members.push_back({"font_size", json::Value(a.font_size)});
  members.push_back({"line_height", json::Value(a.line_height)});
  members.push_back({"margin", json::Value(a.margin)});
  members.push_back({"font", json::Value(kFontNames[static_cast<size_t>(a.font)])});
  members.push_back({"align", json::Value(kAlignNames[static_cast<size_t>(a.align)])});
  members.push_back({"bold", json::Value(a.bold)});
  members.push_back({"mirror_horizontal", json::Value(a.mirror_horizontal)});
  members.push_back({"mirror_vertical", json::Value(a.mirror_vertical)});
  members.push_back({"reading_line", json::Value(a.reading_line)});
  return json::Value(std::move(members));
}

Result<void, json::Error> read_number(float& target, const json::Value& value) {
  // TRY returns on an error before the assignment, so a value of the wrong type leaves the target
  // as it was.
  auto number = TRY(json::read_f32(value));
  target = number;
  return {};
}

Result<void, json::Error> read_flag(bool& target, const json::Value& value) {
  auto flag = TRY(json::read_bool(value));
  target = flag;
  return {};
}

}  // namespace

Appearance clamp_appearance(Appearance a) {
  const Appearance defaults;
  a.font_size = clamp_number(a.font_size, 16.0f, 120.0f, defaults.font_size);
  a.line_height = clamp_number(a.line_height, 1.0f, 2.2f, defaults.line_height);
  a.margin = clamp_number(a.margin, 0.0f, 96.0f, defaults.margin);
  a.reading_line = clamp_number(a.reading_line, 0.1f, 0.7f, defaults.reading_line);
  return a;
}

Font deserialize_font(const json::Value& value) {
  const auto index = variant_index(value, kFontNames);
  return index ? static_cast<Font>(*index) : Font::Sans;
}

Align deserialize_align(const json::Value& value) {
  const auto index = variant_index(value, kAlignNames);
  return index ? static_cast<Align>(*index) : Align::Center;
}

Result<Appearance, json::Error> read_appearance(const json::Value& value) {
  // Starts from the defaults, so a member that the input does not mention keeps its default value.
  Appearance a;
  const json::RecordShape shape{"Appearance", kFields, false};
  auto read = json::read_record(
      value, shape, [&](size_t field, const json::Value& member) -> Result<void, json::Error> {
        switch (field) {
          case 0: return read_number(a.font_size, member);
          case 1: return read_number(a.line_height, member);
          case 2: return read_number(a.margin, member);
          // Font and align replace an unknown value with their default and report success, so an
          // unfamiliar font name does not cost the user the other settings. A number or flag of
          // the wrong type fails the whole record instead.
          case 3: a.font = deserialize_font(member); return {};
          case 4: a.align = deserialize_align(member); return {};
          case 5: return read_flag(a.bold, member);
          case 6: return read_flag(a.mirror_horizontal, member);
          case 7: return read_flag(a.mirror_vertical, member);
          default: return read_number(a.reading_line, member);
        }
      });
  if (!read) return std::move(read).error();
  return a;
}

Appearance load_appearance(const AppPaths& paths) {
  auto bytes = files::read_whole_file(paths.appearance_file);
  // Two cases end here: the read failed, or it succeeded without yielding any content.
  if (!bytes || !bytes->has_value()) return Appearance{};
  auto parsed = json::parse(**bytes);
  if (!parsed) return Appearance{};
  auto read = read_appearance(*parsed);
  if (!read) return Appearance{};
  // The file may have been edited by hand, so its numbers are limited again: a font_size of 200
  // loads as 120.
  return clamp_appearance(*read);
}

Result<Appearance> store_appearance(const AppPaths& paths, const Appearance& appearance) {
  const Appearance clamped = clamp_appearance(appearance);
  // A failed write returns its error from here, so the caller receives a record only once the file
  // holds those same clamped values.
  TRY(replace_file_durably(temporary_path_for(paths.appearance_file), paths.appearance_file,
                           appearance_file_text(clamped)));
  return clamped;
}

std::string appearance_file_text(const Appearance& appearance) {
  return json::to_pretty(appearance_value(appearance));
}

std::string serialize_appearance(const Appearance& appearance) {
  return json::to_compact(appearance_value(appearance));
}

}  // namespace vellora
