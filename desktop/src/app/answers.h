// The forms in which commands answer, and the failures every wrapper shares.
//
// Thread safety: pure functions over the responder they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_args.h"
#include "app/invocation.h"
#include "base/result.h"

namespace vellora {
class AppError;
}

namespace vellora::app {

// The JSON literal null.
void resolve_null(Responder& responder);
// The decimal integer.
void resolve_u32(Responder& responder, uint32_t value);
// The shortest text that reads back as the same 32-bit float; null when
// absent or not finite.
void resolve_optional_f32(Responder& responder, std::optional<float> value);
// An absent text as null, a present one as a JSON string; an error result is
// passed on unchanged as the call's error.
void resolve_optional_string(Responder& responder,
                             Result<std::optional<std::string>, InvokeError> result);

// A call that failed before its body ran.
void reject_arg(Responder& responder, const ArgError& error);
// A body's AppError: its user message (which writes the log record) as the
// call's error.
void reject_app_error(Responder& responder, AppError error);

}  // namespace vellora::app
