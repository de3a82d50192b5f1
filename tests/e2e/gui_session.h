// Helpers for driving the real windows from inside the test process: run a
// page function in a web view and wait for its promise, wait for a
// condition while the main loop runs, and save a screenshot of the screen.
//
// Thread safety: main thread only (they iterate the GTK main loop).
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellora::e2e {

struct PageResult {
  bool ok = false;
  std::string json;   // the value as JSON ("null" for undefined)
  std::string error;  // the exception's text when !ok
};

// Runs `body` as the body of an async function in the page and waits for it.
inline PageResult run_in_page(WebKitWebView* view, const std::string& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  struct Pending {
    bool done = false;
    PageResult result;
  } pending;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          p->result = {false, "", error ? error->message : "unknown error"};
          g_clear_error(&error);
        } else {
          gchar* json = jsc_value_to_json(value, 0);
          p->result = {true, json ? json : "null", ""};
          g_free(json);
          g_object_unref(value);
        }
        p->done = true;
      },
      &pending);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pending.done && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  if (!pending.done) return {false, "", "timed out"};
  return pending.result;
}

// Runs the main loop until `condition` holds or the limit passes.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    for (int i = 0; i < 20 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    g_usleep(5000);
  }
  return condition();
}

// Lets the main loop run for `duration`.
inline void pump_for(std::chrono::milliseconds duration) {
  wait_until([] { return false; }, duration);
}

// Saves the whole screen as a PNG; false when it cannot.
inline bool save_screenshot(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return false;
  const int width = gdk_window_get_width(root);
  const int height = gdk_window_get_height(root);
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (pixels == nullptr) return false;
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const gboolean saved = gdk_pixbuf_save(pixels, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

// A left click at (x, y), in the widget's own coordinates, delivered through
// GTK as the user's click would be.
inline void click_widget(GtkWidget* widget, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    x += allocation.x;
    y += allocation.y;
  }
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  const GdkEventType types[] = {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE};
  for (GdkEventType type : types) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(window));
      event->motion.send_event = TRUE;
      event->motion.time = GDK_CURRENT_TIME;
      event->motion.x = x;
      event->motion.y = y;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.button = 1;
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
    for (int i = 0; i < 20 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }
}

// A key press and release with `modifiers` on the window, as typed.
inline void press_key(GtkWidget* toplevel, guint keyval, GdkModifierType modifiers) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  GdkDisplay* display = gdk_window_get_display(window);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  guint8 group = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &count) &&
      count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
    group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    event->key.group = group;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// One line per item of a menu: its label, "[x]"/"[ ]" for check items,
// "---" for separators.
inline std::vector<std::string> menu_lines(GtkMenuShell* menu) {
  std::vector<std::string> lines;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = children; it != nullptr; it = it->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(it->data)) {
      lines.push_back("---");
    } else if (GTK_IS_MENU_ITEM(it->data)) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(it->data));
      std::string line = label ? label : "";
      if (GTK_IS_CHECK_MENU_ITEM(it->data)) {
        line += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(it->data)) ? " [x]" : " [ ]";
      }
      lines.push_back(line);
    }
  }
  g_list_free(children);
  return lines;
}

// The submenu of the top-level item `index` of a menu bar, or nullptr.
inline GtkMenuShell* submenu_at(GtkMenuShell* bar, guint index) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* item = GTK_WIDGET(g_list_nth_data(children, index));
  g_list_free(children);
  if (item == nullptr || !GTK_IS_MENU_ITEM(item)) return nullptr;
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
  return submenu ? GTK_MENU_SHELL(submenu) : nullptr;
}

// The first menu bar inside `widget`, or nullptr.
inline GtkMenuShell* find_menu_bar(GtkWidget* widget) {
  if (GTK_IS_MENU_BAR(widget)) return GTK_MENU_SHELL(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkMenuShell* found = nullptr;
  for (GList* it = children; it != nullptr && !found; it = it->next) {
    found = find_menu_bar(GTK_WIDGET(it->data));
  }
  g_list_free(children);
  return found;
}

// Labels of the top-level items of the first menu bar inside `window`.
inline std::vector<std::string> menu_bar_titles(GtkWidget* widget) {
  if (GTK_IS_MENU_BAR(widget)) return menu_lines(GTK_MENU_SHELL(widget));
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    std::vector<std::string> found;
    for (GList* it = children; it != nullptr && found.empty(); it = it->next) {
      found = menu_bar_titles(GTK_WIDGET(it->data));
    }
    g_list_free(children);
    return found;
  }
  return {};
}

}  // namespace vellora::e2e
