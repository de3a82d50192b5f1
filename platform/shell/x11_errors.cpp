#include "platform/shell/x11_errors.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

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
// The RENDER extension's first error code, or -1 without it. Its pictures of
// a window are freed with the window, so freeing one afterwards fails too.
int render_error_base = -1;
// BadPicture's place among the extension's errors.
constexpr int kRenderBadPicture = 1;

bool about_vanished_window(const XErrorEvent& error) {
  return error.error_code == BadWindow || error.error_code == BadDrawable ||
         (render_error_base >= 0 && error.error_code == render_error_base + kRenderBadPicture);
}

int handle_x_error(Display* display, XErrorEvent* error) {
  if (about_vanished_window(*error)) {
    g_debug("ignored an X error about window 0x%lx, gone already (request %d)", error->resourceid,
            error->request_code);
    return 0;
  }
  return gdk_error_handler != nullptr ? gdk_error_handler(display, error) : 0;
}

// How long after a window's destruction the requests still sent about it,
// and the errors they bring, are let pass.
constexpr guint kAfterDestructionMs = 250;

gboolean end_destruction_trap(gpointer display) {
  gdk_x11_display_error_trap_pop_ignored(static_cast<GdkDisplay*>(display));
  return G_SOURCE_REMOVE;
}

// Runs before GDK sees the event: GTK's teardown of the window that follows
// still sends requests about it (freeing its render pictures among them),
// whose errors can reach GDK while it holds an error trap of its own, when
// our handler is not the one installed. A trap of ours covers them all.
GdkFilterReturn watch_for_destruction(GdkXEvent* native, GdkEvent*, gpointer) {
  if (static_cast<XEvent*>(native)->type != DestroyNotify) return GDK_FILTER_CONTINUE;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  g_timeout_add(kAfterDestructionMs, end_destruction_trap, display);
  return GDK_FILTER_CONTINUE;
}

}  // namespace
#endif

void tolerate_destruction_of(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return;
  gdk_window_add_filter(native, watch_for_destruction, nullptr);
#endif
}

void tolerate_vanished_window_errors() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || gdk_error_handler != nullptr) return;
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  if (XQueryExtension(gdk_x11_display_get_xdisplay(display), "RENDER", &opcode, &first_event,
                      &first_error)) {
    render_error_base = first_error;
  }
  gdk_error_handler = XSetErrorHandler(handle_x_error);
#endif
}

}  // namespace vellora::shell
