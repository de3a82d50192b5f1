/*
 * Builds error values and renders them as text. description() takes its message from
 * localized_description(), which returns raw, unescaped text, and sends that, the domain and the
 * user-info keys and values through quote_text(). Escaping therefore happens once, at the point
 * where the line is assembled.
 */
#include "platform/ml/ns_error.h"

#include <cstdio>

namespace vellora::ns {

Error::Error(std::string domain, std::int64_t code, StringDictionary user_info)
    : domain_(std::move(domain)), code_(code), user_info_(std::move(user_info)) {}

Error Error::with_description(std::string domain, std::int64_t code, std::string description) {
  StringDictionary info;
  info.emplace(std::string(kLocalizedDescriptionKey), std::move(description));
  return Error(std::move(domain), code, std::move(info));
}

std::string Error::localized_description() const {
  // A stored description wins even when it is empty; the sentence built from domain and code is
  // used just when the key is absent.
  if (auto found = user_info_.find(kLocalizedDescriptionKey); found != user_info_.end()) {
    return found->second;
  }
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " +
         std::to_string(code_) + ".)";
}

std::string Error::description() const {
  std::string user_info = "{";
  bool first = true;
  for (const auto& [key, value] : user_info_) {
    if (!first) user_info += ", ";
    first = false;
    user_info += quote_text(key) + ": " + quote_text(value);
  }
  user_info += "}";
  return "NSError { code: " + std::to_string(code_) +
         ", localizedDescription: " + quote_text(localized_description()) +
         ", domain: " + quote_text(domain_) + ", userInfo: " + user_info + ", .. }";
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  auto hex_escape = [&out](unsigned value) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", value);
    out += buffer;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Each continue moves on to the next byte of the loop, so a character with a short escape
    // never reaches the generic handling below.
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      hex_escape(byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls.
      hex_escape(static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  out += '"';
  return out;
}

}  // namespace vellora::ns
