// The application menu as a description: submenus of items. The framework
// turns it into a GTK menu bar in every decorated window.
//
// Standard items carry the platform's own text and action; Linux has no
// Services, Hide, Hide Others or Show All, so those are left out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/shell/shell_error.h"

namespace vellora::shell {

enum class StandardItem {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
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
  std::string id;    // reported to the menu-event handler (Normal, Check)
  std::string text;  // Standard: empty means the platform's text
  bool enabled = true;
  bool checked = false;                    // Check
  std::optional<std::string> accelerator;  // Normal: "cmd+q", "CmdOrCtrl+Shift+N"
  StandardItem standard = StandardItem::About;

  static MenuItem normal(std::string id, std::string text, bool enabled,
                         std::optional<std::string> accelerator = std::nullopt);
  static MenuItem check(std::string id, std::string text, bool enabled, bool checked);
  static MenuItem predefined(StandardItem item, std::string text = {});
  static MenuItem separator();
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// A key combination: "cmd", "ctrl", "cmdorctrl", "commandorcontrol" all mean
// Control on Linux; also "shift", "alt", "super". Case does not matter.
struct Accelerator {
  unsigned key = 0;        // GDK key value
  unsigned modifiers = 0;  // GdkModifierType bits
  bool operator==(const Accelerator&) const = default;
};
Result<Accelerator, Error> parse_accelerator(std::string_view text);

}  // namespace vellora::shell
