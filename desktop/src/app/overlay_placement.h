// Where the overlay window goes on first use: centred horizontally on the
// primary monitor, OVERLAY_TOP_MARGIN logical pixels below its top edge (the
// monitor's full frame, not its work area).
//
// Thread safety: place_overlay_by_default only on the main thread; the rest
// are pure functions.
#pragma once

#include <optional>
#include <string_view>

#include "app/app_handle.h"

namespace vellora::app {

inline constexpr double OVERLAY_TOP_MARGIN = 8.0;  // logical px

// The default position in logical pixels for a monitor (physical pixels and
// scale factor) and the window's outer width in physical pixels.
LogicalPosition default_overlay_position(const MonitorInfo& monitor, double outer_width);

// True when the window-state file's text names the overlay: the label in
// double quotes anywhere in the text. The window-state service has then placed
// the window from its stored state.
bool window_state_names_overlay(std::string_view window_state_text);

// Applies the default position unless ".window-state.json" in the
// configuration folder names the overlay. Every failed query skips the
// placement or uses its fallback; nothing here fails set-up.
void place_overlay_by_default(AppHandle& app);

}  // namespace vellora::app
