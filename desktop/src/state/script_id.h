// Script ids: the rule every id must pass before it names a file, and new ids.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/result.h"

namespace vellora {

// Valid: at least one character, each of 0-9, a-f, A-F or '-'. Anything else
// fails with Invalid "bad script id: {id}", so no path is ever made from it.
Result<void> check_script_id(std::string_view id);

// A lower-case UUID version 4 from the system's secure random source. Fails
// with Io when the random source fails.
Result<std::string> new_script_id();

// The UUID text of 16 random bytes, with the version and variant bits set.
std::string uuid_v4_text(const unsigned char (&bytes)[16]);

}  // namespace vellora
