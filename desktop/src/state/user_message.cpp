/*
 * Maps an error's kind to a fixed sentence and quotes sentences as JSON. The detail goes only to
 * the log, not into the returned text.
 */
#include "state/user_message.h"

#include "log/log.h"
#include "platform/json/writer.h"

namespace vellora {

std::string user_message(AppError error) {
  switch (error.kind()) {
    case AppError::Kind::NotFound: return "That script no longer exists.";
    case AppError::Kind::NothingToImport: return "There's no text to import.";
    case AppError::Kind::Speech:
      log::logger(log::Target::State).error("speech: {}", error.detail());
      return "Voice tracking isn't available.";
    // These leave the switch for the shared log record and the general sentence below.
    case AppError::Kind::Io:
    case AppError::Kind::Invalid: break;
  }
  log::logger(log::Target::State).error("error: {}", error.detail());
  return "Something went wrong.";
}

std::string to_invoke_error(std::string_view message) {
  return json::quote(message);
}

}  // namespace vellora
