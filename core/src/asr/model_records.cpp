/*
 * Reads the JSON records of a model folder into structs. read_mel_config and read_meta each hand
 * read_text_record a list of field names and a visitor. The visitor's switch picks the member by
 * the field's index in that list, and store picks the JSON reader by the member's type. Names and
 * cases must therefore stay in step. The vocabulary is a plain array of strings and is read
 * without a record shape.
 */
#include "asr/model_records.h"

#include <array>
#include <functional>

#include "platform/json/json.h"

namespace vellora {
namespace {

using json::Error;
using json::ReadResult;
using json::Value;

// Has no general definition, so a record member of a type without a specialisation below fails to
// build.
template <typename T>
ReadResult<T> read_field(const Value& value);

template <>
ReadResult<std::uint64_t> read_field<std::uint64_t>(const Value& value) {
  return json::read_u64(value);
}
template <>
ReadResult<double> read_field<double>(const Value& value) {
  return json::read_f64(value);
}
template <>
ReadResult<std::vector<double>> read_field<std::vector<double>>(const Value& value) {
  return json::read_array<double>(value, json::read_f64);
}
template <>
ReadResult<std::vector<std::uint64_t>> read_field<std::vector<std::uint64_t>>(const Value& value) {
  return json::read_array<std::uint64_t>(value, json::read_u64);
}
template <>
ReadResult<std::vector<std::vector<double>>> read_field<std::vector<std::vector<double>>>(
    const Value& value) {
  // Rows are read one by one with the specialisation above; nothing here compares their lengths.
  return json::read_array<std::vector<double>>(value, read_field<std::vector<double>>);
}

// T is deduced from the member, so changing a member's type also changes the JSON type accepted
// for it. The target is assigned only after a successful read.
template <typename T>
Result<void, Error> store(T& target, const Value& value) {
  auto read = TRY(read_field<T>(value));
  target = std::move(read);
  return {};
}

// Parses text and reads one record with the visitor; JSON errors become Invalid.
Result<void> read_text_record(std::string_view text, const json::RecordShape& shape,
                              const json::FieldVisitor& visit) {
  auto parsed = json::parse(text);
  if (!parsed) return AppError::invalid(parsed.error().text());
  if (auto read = json::read_record(*parsed, shape, visit); !read) {
    return AppError::invalid(read.error().text());
  }
  return {};
}

// The position in this list is the index the visitor switches on, and also the place of the value
// when the record is written as an array.
constexpr std::array<std::string_view, 9> kMelConfigFields = {"n_fft",   "win_length", "hop_length",
                                                              "preemph", "log_guard",  "std_eps",
                                                              "n_mels",  "window",     "fb"};

// Tied in the same way to the switch in read_meta: "durations" is at index 1 and goes to case 1.
constexpr std::array<std::string_view, 5> kMetaFields = {"blank", "durations", "max_symbols",
                                                         "pred_layers", "pred_hidden"};

}  // namespace

Result<MelConfig> read_mel_config(std::string_view text) {
  MelConfig config;
  const json::RecordShape shape{"MelConfig", kMelConfigFields, true};
  auto read = read_text_record(text, shape, [&](std::size_t field, const Value& value) {
    switch (field) {
      case 0: return store(config.n_fft, value);
      case 1: return store(config.win_length, value);
      case 2: return store(config.hop_length, value);
      case 3: return store(config.preemph, value);
      case 4: return store(config.log_guard, value);
      case 5: return store(config.std_eps, value);
      case 6: return store(config.n_mels, value);
      case 7: return store(config.window, value);
      // Stands for index 8, "fb". A name appended to the list without a case of its own would be
      // stored here too.
      default: return store(config.fb, value);
    }
  });
  // The visitor fills config in place, so a failure can leave it partly filled; it is then
  // discarded.
  if (!read) return read.error();
  return config;
}

Result<Meta> read_meta(std::string_view text) {
  Meta meta;
  const json::RecordShape shape{"Meta", kMetaFields, true};
  auto read = read_text_record(text, shape, [&](std::size_t field, const Value& value) {
    switch (field) {
      case 0: return store(meta.blank, value);
      case 1: return store(meta.durations, value);
      case 2: return store(meta.max_symbols, value);
      case 3: return store(meta.pred_layers, value);
      // Stands for index 4, "pred_hidden".
      default: return store(meta.pred_hidden, value);
    }
  });
  if (!read) return read.error();
  return meta;
}

Result<std::vector<std::string>> read_vocabulary(std::string_view text) {
  auto parsed = json::parse(text);
  // Syntax errors and wrong element types both become Invalid, as they do for the records.
  if (!parsed) return AppError::invalid(parsed.error().text());
  auto read = json::read_array<std::string>(*parsed, json::read_string);
  if (!read) return AppError::invalid(read.error().text());
  return std::move(read).value();
}

}  // namespace vellora
