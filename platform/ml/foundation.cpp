#include "platform/ml/foundation.h"

namespace vellora::ns {
namespace {

// Unicode's "maximal subpart" replacement: each invalid sequence, as far as it
// could still have begun a valid character, becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(bytes[i]);
      ++i;
      continue;
    }
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    bool complete = true;
    for (int k = 0; k < continuation; ++k, ++end) {
      if (end >= bytes.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < low || next > high) {
        complete = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
    }
    if (complete) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

}  // namespace

NumberArray numbers(std::initializer_list<std::int64_t> values) {
  NumberArray out;
  out.reserve(values.size());
  for (std::int64_t value : values) out.push_back(Number::with_integer(value));
  return out;
}

Url Url::file_url_with_path(std::string_view path) {
  return Url(utf8_lossy(path));
}

}  // namespace vellora::ns
