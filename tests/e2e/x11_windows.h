// The few window-system requests the end-to-end tests make, kept apart
// because Xlib's macros (None, Bool, Window) clash with everything else.
// Each session is its own client of the display, as another program is.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellora::e2e {

// _NET_WM_DESKTOP of a window shown on every workspace.
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// The X window behind a realized GDK window (0 when it has none).
uint64_t x11_window_id(GdkWindow* window);

class X11Session {
 public:
  X11Session();  // opens $DISPLAY
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Viewable top-level windows of process `pid` whose title is `title`.
  std::vector<uint64_t> viewable_windows(long pid, const std::string& title) const;
  // Asks the window to close as a window manager's close button does.
  void request_close(uint64_t window) const;
  // Destroys the window outright, as `xdotool windowclose` or a kill of the
  // window does: the program is not asked.
  void destroy_window(uint64_t window) const;

  // True when an EWMH window manager runs on the display.
  bool window_manager_running() const;
  // The number of workspaces the window manager offers (0 without one).
  uint32_t desktop_count() const;
  std::optional<uint32_t> current_desktop() const;
  // Asks the window manager to switch to workspace `desktop`.
  void switch_desktop(uint32_t desktop) const;

  bool is_viewable(uint64_t window) const;
  // A 32-bit CARDINAL property of the window, such as _NET_WM_DESKTOP.
  std::optional<uint32_t> cardinal(uint64_t window, const std::string& property) const;
  // The atom names of an ATOM-list property, such as _NET_WM_STATE.
  std::vector<std::string> atoms(uint64_t window, const std::string& property) const;

 private:
  std::optional<uint64_t> root_window_property(const std::string& property) const;
  void* display_ = nullptr;
};

}  // namespace vellora::e2e
