// The application menu as a GTK menu bar above the page of every decorated
// window.
#include "platform/shell/guard.h"
#include "platform/shell/runtime.h"

namespace vellora::shell {

namespace {

// What a menu widget's signal handler needs. It holds its own copy of the item, so the Menu it was
// built from may go while the widget lives on.
struct ItemAction {
  Runtime* runtime;
  MenuItem item;
};

// Null means that the item has no counterpart here; build_menu_bar() then leaves it out.
const char* standard_text(StandardItem item) {
  switch (item) {
    case StandardItem::About: return "About";
    case StandardItem::Quit: return "Quit";
    case StandardItem::Undo: return "Undo";
    case StandardItem::Redo: return "Redo";
    case StandardItem::Cut: return "Cut";
    case StandardItem::Copy: return "Copy";
    case StandardItem::Paste: return "Paste";
    case StandardItem::SelectAll: return "Select All";
    case StandardItem::Minimize: return "Minimize";
    case StandardItem::Zoom: return "Zoom";
    case StandardItem::CloseWindow: return "Close Window";
    default: return nullptr;  // Services, Hide, Hide Others, Show All: not on Linux
  }
}

// Null when no live window of the application is active. The pointer is borrowed from the
// runtime's host list.
WindowHost* active_host(Runtime& runtime) {
  for (const auto& host : runtime.hosts()) {
    if (host->alive() && gtk_window_is_active(host->window)) return host.get();
  }
  return nullptr;
}

void run_standard(Runtime& runtime, const MenuItem& item) {
  WindowHost* host = active_host(runtime);
  // Editing commands go to the page of the active window and do nothing when there is none.
  auto edit = [&](const char* command) {
    if (host) webkit_web_view_execute_editing_command(host->view, command);
  };
  switch (item.standard) {
    case StandardItem::About: {
      const Context& c = runtime.context;
      GtkWidget* about = gtk_about_dialog_new();
      gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), c.identity.product_name.c_str());
      gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), c.identity.version.c_str());
      if (host) {
        // The icon still belongs to the window, so it is not released here.
        if (GdkPixbuf* icon = gtk_window_get_icon(host->window))
          gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), icon);
        gtk_window_set_transient_for(GTK_WINDOW(about), host->window);
      }
      // The dialog is shown without waiting for it; any response, such as closing it, destroys it.
      // GTK passes the dialog as the first argument, which is all gtk_widget_destroy takes.
      g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(about);
      break;
    }
    case StandardItem::Quit: runtime.request_exit(0); break;
    case StandardItem::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case StandardItem::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case StandardItem::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StandardItem::Minimize:
      if (host) gtk_window_iconify(host->window);
      break;
    case StandardItem::Zoom:
      if (host && host->config.maximizable) {
        // Zoom is a toggle: a maximized window goes back to its former size.
        gtk_window_is_maximized(host->window) ? gtk_window_unmaximize(host->window)
                                              : gtk_window_maximize(host->window);
      }
      break;
    case StandardItem::CloseWindow:
      if (host) gtk_window_close(host->window);  // a close request, as from the title bar
      break;
    default: break;
  }
}

void on_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  if (action->item.kind == MenuItem::Kind::Standard) {
    run_standard(*action->runtime, action->item);
    return;
  }
  // Normal and Check items both report their id alone; the new state of a Check item is not passed
  // on.
  action->runtime->menu_activated(action->item.id);
}

// GLib calls this when the signal handler is dropped, at the latest with its widget, so the action
// lives as long as it can be used.
void free_action(gpointer data, GClosure*) {
  delete static_cast<ItemAction*>(data);
}

// Builds the whole bar anew and returns it without a parent; the caller packs it into a window's
// box. Each window needs its own bar, since a GTK widget has one parent at most.
GtkWidget* build_menu_bar(Runtime& runtime, const Menu& menu, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
    // Starting as true also drops a separator in first place. About, separator, Services,
    // separator, Quit becomes About, separator, Quit: Services is skipped without changing the
    // flag, so the second separator is seen as a double.
    bool last_was_separator = true;
    for (const MenuItem& item : submenu.items) {
      GtkWidget* widget = nullptr;
      switch (item.kind) {
        case MenuItem::Kind::Separator:
          if (last_was_separator)
            continue;  // the dropped standard items leave no doubled separators
          widget = gtk_separator_menu_item_new();
          break;
        case MenuItem::Kind::Check:
          widget = gtk_check_menu_item_new_with_label(item.text.c_str());
          // This has to come before the signal is connected below: GTK activates the item to
          // change its state, and the application would take that for a click.
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
          break;
        case MenuItem::Kind::Standard: {
          const char* text = standard_text(item.standard);
          if (text == nullptr) continue;
          widget = gtk_menu_item_new_with_label(item.text.empty() ? text : item.text.c_str());
          break;
        }
        case MenuItem::Kind::Normal:
          widget = gtk_menu_item_new_with_label(item.text.c_str());
          if (item.accelerator) {
            auto parsed = parse_accelerator(*item.accelerator);
            // A text that does not parse leaves the item without a shortcut; install_menu() has
            // refused such menus beforehand.
            if (parsed) {
              gtk_widget_add_accelerator(widget, "activate", accelerators, parsed->key,
                                         static_cast<GdkModifierType>(parsed->modifiers),
                                         GTK_ACCEL_VISIBLE);
            }
          }
          break;
      }
      last_was_separator = item.kind == MenuItem::Kind::Separator;
      gtk_widget_set_sensitive(widget, item.enabled);
      if (item.kind != MenuItem::Kind::Separator) {
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate),
                              new ItemAction{&runtime, item}, free_action, GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(items), widget);
    }
    // A trailing separator left by dropped items goes too.
    GList* children = gtk_container_get_children(GTK_CONTAINER(items));
    // One check is enough, since the loop does not append two separators in a row.
    if (GList* last = g_list_last(children); last && GTK_IS_SEPARATOR_MENU_ITEM(last->data)) {
      gtk_widget_destroy(GTK_WIDGET(last->data));
    }
    // The list is a copy that must be freed; the widgets in it belong to the menu.
    g_list_free(children);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace

Result<void, Error> Runtime::install_menu(const Menu& menu) {
  // All accelerators are checked before anything changes, so a menu with a bad one is refused and
  // the old menu stays whole.
  for (const Submenu& submenu : menu.submenus) {
    for (const MenuItem& item : submenu.items) {
      if (item.kind == MenuItem::Kind::Normal && item.accelerator) {
        TRY(parse_accelerator(*item.accelerator));
      }
    }
  }
  menu_ = menu;
  GtkAccelGroup* shared = nullptr;
  for (const auto& host : hosts_) {
    if (!host->alive() || !host->config.decorations) continue;
    // Installing again replaces the bar; destroying the old one also frees the actions tied to its
    // items.
    if (host->menu_bar != nullptr) gtk_widget_destroy(host->menu_bar);
    host->menu_bar = build_menu_bar(*this, menu, host->accelerators);
    gtk_box_pack_start(host->box, host->menu_bar, FALSE, FALSE, 0);
    // Packing puts the bar after what the box already holds, so it is moved to the top.
    gtk_box_reorder_child(host->box, host->menu_bar, 0);
    gtk_widget_show_all(host->menu_bar);
    // The accelerator group of the first live decorated window also serves the windows without a
    // bar; one group is enough, as a second would run the same action.
    if (shared == nullptr) shared = host->accelerators;
  }
  // The menu is the application's: its key equivalents work in the windows
  // without a menu bar too.
  for (const auto& host : hosts_) {
    if (!host->alive() || host->config.decorations || shared == nullptr) continue;
    GSList* groups = gtk_accel_groups_from_object(G_OBJECT(host->window));
    // The search keeps a repeated install from adding the same group twice.
    if (g_slist_find(groups, shared) == nullptr) gtk_window_add_accel_group(host->window, shared);
  }
  return {};
}

void Runtime::menu_activated(const std::string& id) {
  if (!hooks.menu_event) return;
  AppHandle app = handle();
  // This is called from a GTK signal, so an exception from the handler has to stop here.
  run_guarded("the menu handler", [&] { hooks.menu_event(app, id); });
}

}  // namespace vellora::shell
