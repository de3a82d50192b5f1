// The one error type of the script library, the settings, the data paths and
// the speech model. Commands never pass it to a page as it is: they turn it
// into a user sentence first (see desktop/src/state/user_message.h).
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "error/result.h"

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
  static std::string io_reason(const std::error_code& code);

 private:
  AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_ = Kind::Io;
  std::string detail_;
};

// Display text: the reason for Io, Invalid and Speech; fixed sentences otherwise.
std::string fmt_app_error(const AppError& error);

// Diagnostic form, e.g. `Io { reason: "denied" }` or `NothingToImport`.
// The alternate form puts the field on its own indented line.
std::string debug_app_error(const AppError& error, bool alternate = false);

// Name of the variant, as in the diagnostic form.
std::string_view app_error_kind_name(AppError::Kind kind);

}  // namespace vellora
