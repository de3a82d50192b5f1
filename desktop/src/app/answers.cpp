/*
 * Turns the results of command bodies into JSON text or errors on the call's responder; each
 * function answers the call once.
 */
#include "app/answers.h"

#include <cmath>

#include "base/app_error.h"
#include "platform/json/writer.h"
#include "state/user_message.h"

namespace vellora::app {

void resolve_null(Responder& responder) {
  responder.resolve("null");
}

void resolve_u32(Responder& responder, uint32_t value) {
  responder.resolve(std::to_string(value));
}

// JSON has no literal for NaN or infinity, so these become null like an absent value.
void resolve_optional_f32(Responder& responder, std::optional<float> value) {
  if (!value || !std::isfinite(*value)) {
    responder.resolve("null");
    return;
  }
  responder.resolve(json::format_f32(*value));
}

void resolve_optional_string(Responder& responder,
                             Result<std::optional<std::string>, InvokeError> result) {
  // The error must be ruled out before the optional inside is read.
  if (!result) {
    responder.reject(std::move(result).error());
    return;
  }
  if (!result->has_value()) {
    responder.resolve("null");
    return;
  }
  responder.resolve(json::quote(**result));
}

void reject_arg(Responder& responder, const ArgError& error) {
  responder.reject_with(error.message);
}

// The error is moved into user_message, so the caller cannot use it afterwards.
void reject_app_error(Responder& responder, AppError error) {
  responder.reject(InvokeError{to_invoke_error(user_message(std::move(error)))});
}

}  // namespace vellora::app
