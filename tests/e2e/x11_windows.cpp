#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vellora::e2e {

namespace {

// Windows of other programs on the display come and go between a tree query
// and the next request about one of them; Xlib's default handler would end
// the test process (leaving the application it started running).
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

X11Session::X11Session() : display_(XOpenDisplay(nullptr)) {
  XSetErrorHandler(ignore_x_error);
}

X11Session::~X11Session() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

namespace {

// The _NET_WM_PID of a window, or -1.
long window_pid(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

}  // namespace

std::vector<uint64_t> X11Session::viewable_windows(long pid, const std::string& title) const {
  std::vector<uint64_t> found;
  auto* display = static_cast<Display*>(display_);
  if (!display) return found;
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    if (window_pid(display, children[i]) != pid) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) found.push_back(children[i]);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void X11Session::request_close(uint64_t window) const {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace vellora::e2e
