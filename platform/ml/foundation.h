// The few Foundation types the encoder works with: numbers for multi-array
// shapes and strides, file URLs, and string dictionaries (error user info).
//
// Values, not references: a copy is independent of its original.
// Thread safety: any thread; no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::ns {

// An integer number (NSNumber numberWithInteger:).
class Number {
 public:
  static Number with_integer(std::int64_t value) { return Number(value); }

  std::int64_t integer_value() const { return value_; }

  bool operator==(const Number&) const = default;

 private:
  explicit Number(std::int64_t value) : value_(value) {}

  std::int64_t value_;
};

// An array of numbers, as multi-array shapes and strides are given.
using NumberArray = std::vector<Number>;

NumberArray numbers(std::initializer_list<std::int64_t> values);

// String keys to string values, ordered by key.
using StringDictionary = std::map<std::string, std::string, std::less<>>;

// A file URL (NSURL fileURLWithPath:).
class Url {
 public:
  // path: any bytes; sequences that are not UTF-8 become U+FFFD, so a path
  // that is not UTF-8 names another (usually absent) file.
  static Url file_url_with_path(std::string_view path);

  // The path as UTF-8 text.
  const std::string& path() const { return path_; }

 private:
  explicit Url(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace vellora::ns
