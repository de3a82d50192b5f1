// The application menu as plain data, built once by set-up and handed to the
// shell, which makes the GTK menu bar of it.
//
// On Linux the platform has no Services, Hide, Hide Others or Show All items,
// so the menu leaves them (and the separators that framed them) out; About
// shows the platform's about dialog and the quit item answers to Ctrl+Q.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora::app {

// The platform's predefined items: they carry the platform's own text and
// action, and their choice never reaches on_menu_event.
enum class StandardItem {
  About,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Zoom,
  CloseWindow,
};

struct MenuItem {
  enum class Kind { Normal, Check, Standard, Separator };

  Kind kind = Kind::Normal;
  std::string id;    // Normal and Check items; reaches on_menu_event
  std::string text;  // Normal and Check items; About's own text when set
  bool enabled = true;
  bool checked = false;                    // Check items: the initial mark
  std::optional<std::string> accelerator;  // e.g. "ctrl+q"
  StandardItem standard = StandardItem::About;

  bool operator==(const MenuItem&) const = default;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;

  bool operator==(const Submenu&) const = default;
};

struct MenuBar {
  std::vector<Submenu> submenus;

  bool operator==(const MenuBar&) const = default;
};

// Item ids.
inline constexpr const char* kMenuQuit = "quit";
inline constexpr const char* kMenuCheckUpdates = "check-updates";
inline constexpr const char* kMenuAutoUpdates = "auto-updates";

// The menu bar: "Vellora", "Edit" and "Window". `auto_updates_checked` is the
// initial mark of "Check for Updates Automatically".
MenuBar build_app_menu(bool auto_updates_checked);

}  // namespace vellora::app
