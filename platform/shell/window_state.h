// ".window-state.json": each window's geometry, keyed by label.
//
//   {
//     "main": {"width": 1100, "height": 720, "x": 40, "y": 60,
//              "maximized": false, "decorated": true, "fullscreen": false}
//   }
//
// width/height: inner size, x/y: outer position, all in logical pixels.
// Size and position are not recorded while the window is maximized or full
// screen; the flags are. A position is restored only when a monitor shows it.
//
// Thread safety: pure functions and file I/O; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/shell/shell_error.h"

namespace vellora::shell {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  uint32_t width = 0;   // logical px, content area
  uint32_t height = 0;  // logical px, content area
  int32_t x = 0;        // logical px, outer frame
  int32_t y = 0;        // logical px, outer frame
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

// In label order; a label appears once.
using WindowStates = std::vector<std::pair<std::string, WindowGeometry>>;

std::string window_states_to_json(const WindowStates& states);  // pretty
Result<WindowStates, Error> window_states_from_json(std::string_view text);

// A missing file is an empty map; an unreadable or malformed one an error.
Result<WindowStates, Error> load_window_states(const std::filesystem::path& file);
// Written beside the target as "<name>.json.tmp", then renamed over it.
Result<void, Error> save_window_states(const std::filesystem::path& file,
                                       const WindowStates& states);

// Records `geometry` for `label`, keeping the stored size and position when
// the window is maximized or full screen.
void record_window_state(WindowStates& states, std::string_view label,
                         const WindowGeometry& geometry);
const WindowGeometry* find_window_state(const WindowStates& states, std::string_view label);

struct Rect {
  int32_t x = 0;  // logical px
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// True when the window's outer rectangle overlaps one of the monitors.
bool position_visible(const Rect& window, const std::vector<Rect>& monitors);

}  // namespace vellora::shell
