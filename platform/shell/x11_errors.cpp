#include "platform/shell/x11_errors.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace vellora::shell {

#ifdef GDK_WINDOWING_X11
namespace {

// Xlib keeps one error handler per process; this is GDK's, which ours
// hands every other error to.
XErrorHandler gdk_error_handler = nullptr;

int handle_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    g_debug("ignored an X error about window 0x%lx, gone already (request %d)", error->resourceid,
            error->request_code);
    return 0;
  }
  return gdk_error_handler != nullptr ? gdk_error_handler(display, error) : 0;
}

}  // namespace
#endif

void tolerate_vanished_window_errors() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || gdk_error_handler != nullptr) return;
  gdk_error_handler = XSetErrorHandler(handle_x_error);
#endif
}

}  // namespace vellora::shell
