// The few window-system requests the process test makes, kept apart because
// Xlib's macros (None, Bool, Window) clash with everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellora::e2e {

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

 private:
  void* display_ = nullptr;
};

}  // namespace vellora::e2e
