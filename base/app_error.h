// The one error type of the script library, the settings, the data paths and
// the speech model. Commands never pass it to a page as it is: they turn it
// into a user sentence first.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/result.h"

namespace vellora {

class AppError {
 public:
  // Variants in their fixed order.
  enum class Kind { Io, NotFound, Invalid, NothingToImport, Speech };

  static AppError io(std::string reason) { return {Kind::Io, std::move(reason)}; }
  static AppError io(const std::error_code& code) { return {Kind::Io, io_reason(code)}; }
  static AppError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
  static AppError invalid(std::string reason) { return {Kind::Invalid, std::move(reason)}; }
  static AppError nothing_to_import() { return {Kind::NothingToImport, {}}; }
  static AppError speech(std::string reason) { return {Kind::Speech, std::move(reason)}; }

  AppError() = default;

  Kind kind() const { return kind_; }
  // The reason of Io, Invalid and Speech, the id of NotFound, empty otherwise.
  const std::string& detail() const { return detail_; }

  bool operator==(const AppError&) const = default;

  // How the platform renders an I/O error: the message, then the OS error code.
  static std::string io_reason(const std::error_code& code) {
    return code.message() + " (os error " + std::to_string(code.value()) + ")";
  }

 private:
  AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_ = Kind::Io;
  std::string detail_;
};

namespace error_text {

// Quotes a text with the usual escapes, for the diagnostic form.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\0': out += "\\0"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

inline std::string_view field_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::NotFound: return "id";
    case AppError::Kind::NothingToImport: return "";
    default: return "reason";
  }
}

}  // namespace error_text

// Name of the variant, as in the diagnostic form.
inline std::string_view app_error_kind_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::Io: return "Io";
    case AppError::Kind::NotFound: return "NotFound";
    case AppError::Kind::Invalid: return "Invalid";
    case AppError::Kind::NothingToImport: return "NothingToImport";
    case AppError::Kind::Speech: return "Speech";
  }
  return "Io";
}

// Display text: the reason for Io, Invalid and Speech; fixed sentences otherwise.
inline std::string fmt_app_error(const AppError& error) {
  switch (error.kind()) {
    case AppError::Kind::NotFound: return "That script no longer exists.";
    case AppError::Kind::NothingToImport: return "There's no text to import.";
    default: return error.detail();
  }
}

// Diagnostic form, e.g. `Io { reason: "denied" }` or `NothingToImport`.
// The alternate form puts the field on its own indented line.
inline std::string debug_app_error(const AppError& error, bool alternate = false) {
  std::string out(app_error_kind_name(error.kind()));
  if (error.kind() == AppError::Kind::NothingToImport) return out;
  std::string field =
      std::string(error_text::field_name(error.kind())) + ": " + error_text::quoted(error.detail());
  if (alternate) return out + " {\n    " + field + ",\n}";
  return out + " { " + field + " }";
}

}  // namespace vellora
