// The overlay window: opened on a script, closed (hidden, never destroyed),
// and the script it shows, kept in AppState::overlay_script_id and told to the
// overlay page with the "float" event.
//
// Thread safety: main thread only.
#pragma once

#include <string_view>

#include "app/app_handle.h"

namespace vellora::app {

inline constexpr std::string_view kOverlayWindow = "overlay";
inline constexpr std::string_view kFloatEvent = "float";
inline constexpr std::string_view kOverlayUnavailable = "The overlay isn't available.";

// Hides the overlay window (when there is one), stops listening, clears the
// overlay's script and sends "float" with null to every window. Never fails.
void close_overlay(AppHandle& app);

}  // namespace vellora::app
