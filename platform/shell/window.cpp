// Windows: creation from the configuration, geometry, close requests, and
// the public Window, AppHandle, App and Builder faces of the runtime.
#include <cmath>

#include "platform/shell/guard.h"
#include "platform/shell/runtime.h"
#include "platform/shell/x11_errors.h"

namespace vellora::shell {

namespace {

// Builds the GTK windows with their web views, remembers their geometry and carries out what is
// asked through Window. Runtime creates a host per window, connects its signals, restores the
// stored state and shows the window last; from then on moves, close requests and destruction come
// back through those signals. A Window shares ownership of its host, which can outlive the GTK
// window, so the calls that act on the window check `alive()` first and return an error once it is
// gone. GTK works in logical pixels here, and the physical sizes and positions handed out are
// multiplied by the scale factor.
Error closed_loop() {
  return Error{"runtime error: the event loop has been closed"};
}

// The label comes from the host's own configuration, which is still there after the GTK window is
// gone.
Error gone(const WindowHost& host) {
  return Error{"window `" + host.config.label + "` no longer exists"};
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  // The buffer must hold exactly four bytes per pixel, for example 4096 for a 32x32 icon, or
  // GdkPixbuf would read past its end. An icon that does not fit gives null.
  if (icon.rgba.size() != static_cast<size_t>(icon.width) * icon.height * 4 || icon.width <= 0)
    return nullptr;
  // The pixbuf borrows the pixel data and has no release callback, so the icon's buffer has to
  // outlive it.
  return gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                  icon.height, icon.width * 4, nullptr, nullptr);
}

// The window's standing with the window manager. X11 window managers drop a
// window's workspace and state when it is hidden, and GTK only sends what it
// believes changed (Openbox marks "all workspaces" through _NET_WM_DESKTOP
// alone, so GTK thinks a hidden overlay is no longer stuck): these go again
// before every show.
void apply_window_rules(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  // The pager has no setting of its own and follows the one for the taskbar.
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
}

// The data behind a signal callback. Each connection gets its own instance, which GLib deletes
// through `free_signal` when the connection goes away. The pointers hold no reference, so the host
// must stay alive for as long as its widgets can emit signals.
struct HostSignal {
  Runtime* runtime;
  WindowHost* host;
};

}  // namespace

void Runtime::create_window(const WindowConfig& config) {
  auto host = std::make_shared<WindowHost>();
  host->config = config;
  host->runtime = this;
  // The list owns the host. It is added before the first signal is connected, because the
  // callbacks keep plain pointers to it.
  hosts_.push_back(host);
  auto* signal = new HostSignal{this, host.get()};
  auto free_signal = [](gpointer data, GClosure*) { delete static_cast<HostSignal*>(data); };

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  host->window = GTK_WINDOW(window);
  gtk_window_set_title(host->window, config.title.c_str());
  gtk_window_set_default_size(host->window, static_cast<gint>(config.size.width),
                              static_cast<gint>(config.size.height));
  // GTK reads just the fields named in `mask`, so a limit that is not configured can stay zero
  // without becoming a limit of zero.
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_size) {
    hints.min_width = static_cast<gint>(config.min_size->width);
    hints.min_height = static_cast<gint>(config.min_size->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_size) {
    hints.max_width = static_cast<gint>(config.max_size->width);
    hints.max_height = static_cast<gint>(config.max_size->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0)
    gtk_window_set_geometry_hints(host->window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_decorated(host->window, config.decorations);
  gtk_window_set_resizable(host->window, config.resizable);
  apply_window_rules(host->window, config);
  gtk_window_set_deletable(host->window, config.closable);
  gtk_window_set_focus_on_map(host->window, config.focus);
  gtk_window_set_accept_focus(host->window, config.focusable);
  if (config.center) gtk_window_set_position(host->window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = icon_pixbuf(context.default_icon)) {
    gtk_window_set_icon(host->window, icon);
    // The window has taken its own reference by now, so the one from creation is given up here.
    g_object_unref(icon);
  }
  if (config.transparent) {
    // Transparency needs an RGBA visual, a window that lets the web view
    // paint everything, and a clear web-view background; without a
    // compositor the window shows black.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }
  host->accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(host->window, host->accelerators);

  host->content = webkit_user_content_manager_new();
  for (const auto& script : injected_scripts()) {
    // WebKit expects text that ends in a null byte, which the string copy provides.
    std::string source(script.source);
    // Only our own pages get the command channel's page side.
    const gchar* own_pages[] = {"vellora://localhost/*", nullptr};
    // Injecting at document start puts the script ahead of the page's own, so the command channel
    // exists when they run. Embedded frames do not get it.
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(host->content, user_script);
    webkit_user_script_unref(user_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(host->content,
                                                                         kMessageHandler, nullptr);
  // The part after the double colon picks the message handler by the name it was registered under.
  // If the two drift apart, messages from the page no longer arrive here.
  g_signal_connect_data(host->content, "script-message-with-reply-received::vellora",
                        as_callback(+[](WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          run_guarded("a page's message",
                                      [&] { s->runtime->receive_message(*s->host, value, reply); });
                          // TRUE claims the message, and WebKit then leaves the reply to this
                          // handler.
                          return TRUE;
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));

#ifdef VELLORA_AUTOMATION
  constexpr gboolean automated = TRUE;
#else
  constexpr gboolean automated = FALSE;
#endif
  // The context, content manager and automation flag can be given only while the view is being
  // constructed, hence the generic object constructor with its property list.
  GObject* view = static_cast<GObject*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                   host->content, "is-controlled-by-automation", automated, nullptr));
  host->view = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(host->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef VELLORA_AUTOMATION
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(host->view, &clear);
  }
  g_signal_connect_data(host->view, "decide-policy",
                        as_callback(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          // TRUE tells WebKit that the decision has been dealt with; FALSE leaves
                          // it to the default handling.
                          return s->runtime->decide_policy(*s->host, decision, type);
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));
  g_signal_connect_data(host->view, "load-changed",
                        as_callback(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          s->runtime->load_changed(*s->host, event);
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));
  // A native drag needs the press that started it.
  g_signal_connect_data(host->view, "button-press-event",
                        as_callback(+[](GtkWidget*, GdkEventButton* event, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          // The button, root coordinates and time are kept for a drag that a later
                          // command may start. Returning FALSE lets the press go on to the page.
                          s->host->last_press =
                              LastPress{event->button, static_cast<gint>(event->x_root),
                                        static_cast<gint>(event->y_root), event->time, true};
                          return FALSE;
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));
  host->box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // With expand and fill set, the view takes the space left over by whatever is packed from the
  // start of the box.
  gtk_box_pack_end(host->box, GTK_WIDGET(host->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host->box));

  g_signal_connect_data(window, "delete-event",
                        as_callback(+[](GtkWidget*, GdkEvent*, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          // TRUE keeps the window open, FALSE lets GTK go on and destroy it.
                          return s->runtime->close_requested(*s->host);
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));
  g_signal_connect_data(window, "configure-event",
                        as_callback(+[](GtkWidget*, GdkEvent*, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          // This signal reports moves and resizes. Returning FALSE keeps GTK's own
                          // handling of them running.
                          s->runtime->record_geometry(*s->host);
                          return FALSE;
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));
  g_signal_connect_data(window, "window-state-event",
                        as_callback(+[](GtkWidget*, GdkEvent*, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          s->runtime->record_geometry(*s->host);
                          return FALSE;
                        }),
                        new HostSignal{*signal}, free_signal, GConnectFlags(0));
  // The connections above received copies, while this last one takes over the original `signal`. A
  // connection added further down must not use that pointer for its own data.
  g_signal_connect_data(window, "destroy", as_callback(+[](GtkWidget*, gpointer data) {
                          auto* s = static_cast<HostSignal*>(data);
                          s->runtime->destroyed(*s->host);
                        }),
                        signal, free_signal, GConnectFlags(0));

  // This shows the contents but not the window itself. Realizing it then creates the GDK window
  // that the function hints below need, still without putting anything on screen.
  gtk_widget_show_all(GTK_WIDGET(host->box));
  gtk_widget_realize(window);
  tolerate_destruction_of(window);
  // Window-manager functions the window does not offer (X11 window managers
  // honour these hints; the overlay has no buttons for them anyway).
  int withheld = (config.maximizable ? 0 : GDK_FUNC_MAXIMIZE) |
                 (config.minimizable ? 0 : GDK_FUNC_MINIMIZE) |
                 (config.closable ? 0 : GDK_FUNC_CLOSE) | (config.resizable ? 0 : GDK_FUNC_RESIZE);
  if (withheld != 0) {
    // Together with `GDK_FUNC_ALL` the other bits mean "except these". A window that cannot be
    // closed passes ALL | CLOSE and keeps the remaining functions.
    gdk_window_set_functions(gtk_widget_get_window(window),
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | withheld));
  }
  // The stored state comes first, so a configured maximized or fullscreen flag applies on top of
  // it. Showing the window last spares the user from seeing it jump into place.
  apply_window_state(*host);
  if (config.maximized) gtk_window_maximize(host->window);
  if (config.fullscreen) gtk_window_fullscreen(host->window);
  if (config.visible) gtk_widget_show(window);
}

std::vector<Rect> Runtime::monitor_rects() const {
  std::vector<Rect> rects;
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the list is empty, `position_visible` then answers false, and a stored
  // position is not applied.
  if (display == nullptr) return rects;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    rects.push_back(Rect{area.x, area.y, area.width, area.height});
  }
  return rects;
}

void Runtime::apply_window_state(WindowHost& host) {
  if (!services.window_state) return;
  const WindowGeometry* stored = find_window_state(window_states_, host.config.label);
  if (stored == nullptr) {
    // Nothing is stored for this label yet. Recording now puts a normal size on file before the
    // window can be maximized, since maximized geometry does not replace it.
    record_geometry(host);
    return;
  }
  // Worked from a copy because the resizing and moving below can raise signals that lead to
  // `record_geometry`, which rewrites the stored entry.
  WindowGeometry g = *stored;
  // A zero means that no usable size was stored, and the configured size stays.
  if (g.width > 0 && g.height > 0) {
    gtk_window_set_default_size(host.window, static_cast<gint>(g.width),
                                static_cast<gint>(g.height));
    gtk_window_resize(host.window, static_cast<gint>(g.width), static_cast<gint>(g.height));
  }
  Rect outer{g.x, g.y, static_cast<int32_t>(g.width), static_cast<int32_t>(g.height)};
  // The stored place may lie on a monitor that is no longer connected. The window is moved there
  // only if some part of it would show; otherwise its placement is left as it was.
  if (position_visible(outer, monitor_rects())) gtk_window_move(host.window, g.x, g.y);
  if (gtk_window_get_decorated(host.window) != g.decorated)
    gtk_window_set_decorated(host.window, g.decorated);
  if (g.maximized) gtk_window_maximize(host.window);
  if (g.fullscreen) gtk_window_fullscreen(host.window);
}

void Runtime::record_geometry(WindowHost& host) {
  // Signals can still arrive while a window is being torn down, when there is no GTK window left
  // to ask.
  if (!services.window_state || !host.alive()) return;
  WindowGeometry g;
  gint width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(host.window, &width, &height);
  gtk_window_get_position(host.window, &x, &y);
  // Negative values are cut to zero first, since the conversion to unsigned would turn them into
  // huge sizes.
  g.width = static_cast<uint32_t>(std::max(width, 0));
  g.height = static_cast<uint32_t>(std::max(height, 0));
  g.x = x;
  g.y = y;
  g.decorated = gtk_window_get_decorated(host.window);
  // The flags live on the GDK window, which does not exist before the window is realized; until
  // then they keep their defaults.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host.window))) {
    GdkWindowState state = gdk_window_get_state(gdk);
    g.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    g.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  // The full reading is passed on, and `record_window_state` decides what to keep: while maximized
  // or fullscreen, the earlier normal size and position stay.
  record_window_state(window_states_, host.config.label, g);
}

gboolean Runtime::close_requested(WindowHost& host) {
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  if (hooks.window_event) {
    AppHandle app = handle();
    Window window(find_host(host.config.label));
    // The handler can refuse by setting `close_prevented` on the event, which is read once it
    // returns.
    run_guarded("the window handler", [&] { hooks.window_event(app, window, event); });
  }
  if (event.close_prevented) return TRUE;
  // The last good moment to read the geometry: after destruction `record_geometry` returns without
  // doing anything.
  record_geometry(host);
  return FALSE;
}

void Runtime::destroyed(WindowHost& host) {
  // The pointers are cleared first, so a Window used inside the handler below already reports the
  // window as gone instead of touching a dead widget.
  host.window = nullptr;
  host.view = nullptr;
  host.listeners.clear();
  if (host.accelerators != nullptr) {
    // The accelerator group and the content manager were created here with a reference of their
    // own, which the window's destruction does not release.
    g_object_unref(host.accelerators);
    host.accelerators = nullptr;
  }
  if (host.content != nullptr) {
    g_object_unref(host.content);
    host.content = nullptr;
  }
  // Windows destroyed after the loop has ended neither reach the application's handler nor ask for
  // another exit.
  if (loop_ended) return;
  if (hooks.window_event) {
    AppHandle app = handle();
    std::shared_ptr<WindowHost> kept;
    for (const auto& h : hosts_) {
      // The signal brought a plain reference, but a Window needs shared ownership, so the owning
      // pointer is looked up by address. It also keeps the host alive while the handler runs.
      if (h.get() == &host) kept = h;
    }
    Window window(kept);
    WindowEvent event{WindowEvent::Kind::Destroyed};
    run_guarded("the window handler", [&] { hooks.window_event(app, window, event); });
  }
  // Counted after the handler has run, so a replacement window opened there keeps the application
  // going. Otherwise the loss of the last window asks for an exit with code 0.
  bool any = false;
  for (const auto& h : hosts_) any = any || h->alive();
  if (!any) request_exit(0);
}

// Window

Window::Window(std::shared_ptr<WindowHost> host) : host_(std::move(host)) {}

const std::string& Window::label() const {
  return host_->config.label;
}

Result<void, Error> Window::show() {
  // Checked ahead of the window itself, so that after shutdown the caller learns about the ended
  // loop and not about a missing window.
  if (host_->runtime->loop_ended) return fail(closed_loop());
  if (!host_->alive()) return fail(gone(*host_));
  apply_window_rules(host_->window, host_->config);
  gtk_widget_show(GTK_WIDGET(host_->window));
  return {};
}

Result<void, Error> Window::hide() {
  if (!host_->alive()) return fail(gone(*host_));
  // Once hidden, GTK gives the position last asked for while hidden, which a
  // move by the user or the window manager never changed: ask again for the
  // place the window leaves, for the window state and for the next show.
  const bool shown = gtk_widget_get_mapped(GTK_WIDGET(host_->window));
  gint x = 0, y = 0;
  if (shown) gtk_window_get_position(host_->window, &x, &y);
  gtk_widget_hide(GTK_WIDGET(host_->window));
  // A window that was not mapped is left alone, because the position GTK gives for it is just the
  // one last asked for.
  if (shown) gtk_window_move(host_->window, x, y);
  return {};
}

Result<void, Error> Window::set_focus() {
  if (!host_->alive()) return fail(gone(*host_));
  gtk_window_present(host_->window);
  // Raising the window is not enough for typing: the web view needs the keyboard focus inside it.
  gtk_widget_grab_focus(GTK_WIDGET(host_->view));
  return {};
}

Result<void, Error> Window::set_position(LogicalPosition position) {
  if (!host_->alive()) return fail(gone(*host_));
  // Rounds to the nearest pixel, with halves away from zero: 10.5 becomes 11 and -10.5 becomes
  // -11. Negative positions are valid, for instance on a monitor left of the origin.
  gtk_window_move(host_->window, static_cast<gint>(std::lround(position.x)),
                  static_cast<gint>(std::lround(position.y)));
  return {};
}

Result<void, Error> Window::close() {
  if (!host_->alive()) return fail(gone(*host_));
  // Takes the same path as the close button, through `delete-event` and `close_requested`, so the
  // handler may still refuse. Success means that the request was made, not that the window has
  // closed.
  gtk_window_close(host_->window);
  return {};
}

bool Window::is_visible() const {
  // This is GTK's own flag, which says that the window was shown and not hidden again; a minimized
  // window still counts as visible.
  return host_->alive() && gtk_widget_get_visible(GTK_WIDGET(host_->window));
}

bool Window::is_maximized() const {
  return host_->alive() && gtk_window_is_maximized(host_->window);
}

Result<double, Error> Window::scale_factor() const {
  if (!host_->alive()) return fail(gone(*host_));
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(host_->window)));
}

Result<PhysicalSize, Error> Window::inner_size() const {
  if (!host_->alive()) return fail(gone(*host_));
  gint width = 0, height = 0;
  gtk_window_get_size(host_->window, &width, &height);
  auto scale = static_cast<uint32_t>(gtk_widget_get_scale_factor(GTK_WIDGET(host_->window)));
  // GTK reports logical pixels, so 1100x720 at scale 2 becomes 2200x1440.
  return PhysicalSize{static_cast<uint32_t>(width) * scale, static_cast<uint32_t>(height) * scale};
}

Result<PhysicalSize, Error> Window::outer_size() const {
  if (!host_->alive()) return fail(gone(*host_));
  auto scale = static_cast<uint32_t>(gtk_widget_get_scale_factor(GTK_WIDGET(host_->window)));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host_->window));
  // The window manager adds its frame when the window is mapped, so the extents are of use only
  // from then on.
  if (gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(host_->window))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return PhysicalSize{static_cast<uint32_t>(frame.width) * scale,
                        static_cast<uint32_t>(frame.height) * scale};
  }
  // Not on screen yet: the frame is unknown, the content size is the best guess.
  return inner_size();
}

Result<PhysicalPosition, Error> Window::outer_position() const {
  if (!host_->alive()) return fail(gone(*host_));
  gint x = 0, y = 0;
  gtk_window_get_position(host_->window, &x, &y);
  auto scale = gtk_widget_get_scale_factor(GTK_WIDGET(host_->window));
  // The scale stays signed here, unlike in the size methods, because a position may be negative:
  // -20 at scale 2 gives -40.
  return PhysicalPosition{x * scale, y * scale};
}

Result<std::optional<Monitor>, Error> Window::primary_monitor() const {
  if (!host_->alive()) return fail(gone(*host_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(host_->window));
  // Having no monitor is a successful answer with an empty value; the error is kept for a window
  // that is gone.
  if (display == nullptr || gdk_display_get_n_monitors(display) == 0)
    return std::optional<Monitor>{};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some setups name no primary monitor, and then the first one stands in. The count above has
  // made sure that it exists.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor m;
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  // The monitor's own scale is used and not the window's, since the window may be on a different
  // monitor.
  m.position = PhysicalPosition{area.x * scale, area.y * scale};
  m.size = PhysicalSize{static_cast<uint32_t>(area.width * scale),
                        static_cast<uint32_t>(area.height * scale)};
  m.scale_factor = scale;
  return std::optional<Monitor>{m};
}

GtkWindow* Window::gtk_window() const {
  // A borrowed pointer that becomes null once the window is destroyed, so callers must check it
  // before use and must not release it.
  return host_->window;
}

WebKitWebView* Window::web_view() const {
  return host_->view;
}

void Window::emit(std::string_view event, std::string payload_json) const {
  // The event goes to this window's label alone. The temporary handle shares ownership of the
  // runtime, which keeps it alive during the call.
  AppHandle(host_->runtime->shared_from_this())
      .emit_to(host_->config.label, event, std::move(payload_json));
}

}  // namespace vellora::shell
