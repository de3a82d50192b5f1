// The content security policy header sent with every HTML page.
//
// Thread safety: pure functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/shell/config.h"

namespace vellora::shell {

// The policy's directives joined with "; ", with "script-src" completed by
// the given source expressions (each already quoted, e.g. "'sha256-...'").
// A policy without "script-src" gets one built from "default-src" first.
std::string csp_header(const SecurityPolicy& policy, std::span<const std::string> script_sources);

// "'nonce-<base64 of 16 random bytes>'"
std::string new_nonce_source();

}  // namespace vellora::shell
