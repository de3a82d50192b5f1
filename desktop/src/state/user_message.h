// Turning an AppError into what a page may see: one short sentence.
//
// The detail of Io, Invalid and Speech goes to the log (target
// vellora_desktop::state, level error) and never reaches a page.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/app_error.h"

namespace vellora {

// The sentence for the user; writes the error's log record where it has one:
//   NotFound        "That script no longer exists."    (no record)
//   NothingToImport "There's no text to import."       (no record)
//   Speech          "Voice tracking isn't available."  "speech: {reason}"
//   Io, Invalid     "Something went wrong."            "error: {reason}"
std::string user_message(AppError error);

// The command's error value for a sentence: that exact text as a JSON string.
std::string to_invoke_error(std::string_view message);

}  // namespace vellora
