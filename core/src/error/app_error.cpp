/*
 * Turns an AppError into text in two forms: a sentence for display, and a diagnostic form that
 * names the variant and quotes its one field. Both start from the error's kind, and the detail
 * string fills in whatever the kind does not fix.
 */
#include "error/app_error.h"

#include <cstdio>

namespace vellora {
namespace {

// Quotes a text with the usual escapes, for the diagnostic form.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up do not pass for control characters where char is
  // signed; multi-byte UTF-8 goes through unchanged.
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

std::string_view field_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::NotFound: return "id";
    case AppError::Kind::NothingToImport: return "";
    default: return "reason";
  }
}

}  // namespace

std::string AppError::io_reason(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

std::string_view app_error_kind_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::Io: return "Io";
    case AppError::Kind::NotFound: return "NotFound";
    case AppError::Kind::Invalid: return "Invalid";
    case AppError::Kind::NothingToImport: return "NothingToImport";
    case AppError::Kind::Speech: return "Speech";
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn when a
  // new variant is not handled.
  return "Io";
}

std::string fmt_app_error(const AppError& error) {
  switch (error.kind()) {
    case AppError::Kind::NotFound: return "That script no longer exists.";
    case AppError::Kind::NothingToImport: return "There's no text to import.";
    default: return error.detail();
  }
}

std::string debug_app_error(const AppError& error, bool alternate) {
  std::string out(app_error_kind_name(error.kind()));
  // This variant has no field, so it leaves before field_name would give an empty name.
  if (error.kind() == AppError::Kind::NothingToImport) return out;
  std::string field = std::string(field_name(error.kind())) + ": " + quoted(error.detail());
  if (alternate) return out + " {\n    " + field + ",\n}";
  return out + " { " + field + " }";
}

}  // namespace vellora
