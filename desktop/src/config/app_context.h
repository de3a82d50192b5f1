// The application's built-in configuration: identity, the two windows, the
// page policy, the framework permissions, the embedded pages and the update
// settings. Fixed when the application is built; never written back.
//
// Thread safety: build_app_context may run on any thread; it touches no
// global state.
#pragma once

#include <string_view>

#include "platform/shell/config.h"

namespace vellora::config {

inline constexpr std::string_view kProductName = "Vellora";
inline constexpr std::string_view kIdentifier = "app.vellora.desktop";

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kOverlayLabel = "overlay";

// The version and the update settings, set when the application is built
// (the project's version, VELLORA_UPDATE_ENDPOINT, VELLORA_UPDATE_PUBLIC_KEY).
std::string_view version();
std::string_view update_endpoint();
std::string_view update_public_key();

// Every value is a constant; it cannot fail.
shell::Context build_app_context();

}  // namespace vellora::config
