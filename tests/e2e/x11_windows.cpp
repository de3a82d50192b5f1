/*
 * Inspects and drives top-level windows over a display connection of the session's own, separate
 * from the one GDK uses. Queries about windows go through one property reader, which gives an
 * empty list when a property is missing or has another type, so callers turn "nothing there" into
 * an empty result, zero or false. Requests are sent as X events or calls and flushed without
 * waiting for their effect, so a caller has to poll to see the outcome. A session that could not
 * connect holds a null display, and its methods then return their empty answer or do nothing.
 */
#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace vellora::e2e {

namespace {

// Windows of other programs on the display come and go between a tree query
// and the next request about one of them; Xlib's default handler would end
// the test process (leaving the application it started running).
int ignore_x_error(Display*, XErrorEvent*) {
  // Xlib ignores this value. The request that failed reports it through its own return, for
  // example a zero status from XGetWindowAttributes.
  return 0;
}

Atom atom(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// The 32-bit items of a window property of `type`.
std::vector<unsigned long> property_items(Display* display, Window window, const char* name,
                                          Atom type) {
  std::vector<unsigned long> items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 1024 items are read. When the property has a type
  // other than the one asked for, the call still succeeds but returns no items.
  if (XGetWindowProperty(display, window, atom(display, name), 0, 1024, False, type, &actual,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands 32-bit items over as longs.
    auto* values = reinterpret_cast<unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

void send_to_root(Display* display, Window window, const char* message, long first) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(display, message);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = CurrentTime;
  // Window managers select these two masks on the root window, so the event reaches them even when
  // it concerns another window.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

uint64_t x11_window_id(GdkWindow* window) {
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return 0;
  return GDK_WINDOW_XID(window);
}

X11Session::X11Session() : display_(XOpenDisplay(nullptr)) {
  // The handler is process-wide, so it also covers errors on GDK's connection, and it stays
  // installed after the session is destroyed.
  XSetErrorHandler(ignore_x_error);
}

X11Session::~X11Session() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

std::vector<uint64_t> X11Session::viewable_windows(long pid, const std::string& title) const {
  std::vector<uint64_t> found;
  auto* display = static_cast<Display*>(display_);
  if (!display) return found;
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  // Under a window manager the top-level windows sit inside its frames.
  std::vector<Window> candidates(children, children + count);
  // Goes just one level below the root's children: without a window manager the window is itself a
  // child of the root, with one it is a child of its frame. Three root children with two windows
  // each give 3 + 6 = 9 candidates.
  for (unsigned i = 0; i < count; ++i) {
    Window* inner = nullptr;
    unsigned inner_count = 0;
    Window ignored_root = 0, ignored_parent = 0;
    if (XQueryTree(display, children[i], &ignored_root, &ignored_parent, &inner, &inner_count)) {
      candidates.insert(candidates.end(), inner, inner + inner_count);
      if (inner) XFree(inner);
    }
  }
  if (children) XFree(children);
  for (Window candidate : candidates) {
    if (!is_viewable(candidate)) continue;
    auto owner = property_items(display, candidate, "_NET_WM_PID", XA_CARDINAL);
    // Exactly one process id must be present; a frame or a window that vanished meanwhile yields
    // an empty list and is skipped.
    if (owner.size() != 1 || static_cast<long>(owner[0]) != pid) continue;
    char* name = nullptr;
    if (XFetchName(display, candidate, &name) && name != nullptr) {
      if (title == name) found.push_back(candidate);
      XFree(name);
    }
  }
  return found;
}

void X11Session::request_close(uint64_t window) const {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = atom(display, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, which decides
  // itself how to react.
  XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XFlush(display);
}

void X11Session::destroy_window(uint64_t window) const {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  XDestroyWindow(display, static_cast<Window>(window));
  XFlush(display);
}

std::optional<uint64_t> X11Session::root_window_property(const std::string& property) const {
  auto* display = static_cast<Display*>(display_);
  if (!display) return std::nullopt;
  auto items =
      property_items(display, DefaultRootWindow(display), property.c_str(), AnyPropertyType);
  if (items.empty()) return std::nullopt;
  return items[0];
}

bool X11Session::window_manager_running() const {
  // The window manager names a window of its own, which names itself again
  // (a killed one leaves the root's property behind).
  auto check = root_window_property("_NET_SUPPORTING_WM_CHECK");
  // Also returns when there is no connection, so the display used below is not null.
  if (!check) return false;
  auto again = property_items(static_cast<Display*>(display_), static_cast<Window>(*check),
                              "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  return again.size() == 1 && again[0] == *check;
}

uint32_t X11Session::desktop_count() const {
  // A desktop count can outlive the window manager that set it, so it counts only while one is
  // running.
  if (!window_manager_running()) return 0;
  return static_cast<uint32_t>(root_window_property("_NET_NUMBER_OF_DESKTOPS").value_or(0));
}

std::optional<uint32_t> X11Session::current_desktop() const {
  auto desktop = root_window_property("_NET_CURRENT_DESKTOP");
  if (!desktop) return std::nullopt;
  return static_cast<uint32_t>(*desktop);
}

void X11Session::switch_desktop(uint32_t desktop) const {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  // Only asks the window manager; the current desktop changes once it has handled the message.
  send_to_root(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP",
               static_cast<long>(desktop));
}

bool X11Session::is_viewable(uint64_t window) const {
  auto* display = static_cast<Display*>(display_);
  XWindowAttributes attributes;
  return display && XGetWindowAttributes(display, static_cast<Window>(window), &attributes) &&
         attributes.map_state == IsViewable;
}

std::optional<uint32_t> X11Session::cardinal(uint64_t window, const std::string& property) const {
  auto* display = static_cast<Display*>(display_);
  if (!display) return std::nullopt;
  auto items = property_items(display, static_cast<Window>(window), property.c_str(), XA_CARDINAL);
  if (items.size() != 1) return std::nullopt;
  return static_cast<uint32_t>(items[0]);
}

std::vector<std::string> X11Session::atoms(uint64_t window, const std::string& property) const {
  std::vector<std::string> names;
  auto* display = static_cast<Display*>(display_);
  if (!display) return names;
  for (unsigned long item :
       property_items(display, static_cast<Window>(window), property.c_str(), XA_ATOM)) {
    if (char* name = XGetAtomName(display, static_cast<Atom>(item))) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

}  // namespace vellora::e2e
