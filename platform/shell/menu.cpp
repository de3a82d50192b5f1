/*
 * Builds menu item descriptions and turns accelerator texts into GDK key values and modifier bits.
 * Each factory fills in the fields its kind uses and leaves the others at their defaults. The
 * parser cuts the text at plus signs: every token but the last must be a modifier, and the last is
 * the key.
 */
#include "platform/shell/menu.h"

#include <gdk/gdk.h>

#include <cctype>

namespace vellora::shell {

MenuItem MenuItem::normal(std::string id, std::string text, bool enabled,
                          std::optional<std::string> accelerator) {
  MenuItem item;
  item.kind = Kind::Normal;
  item.id = std::move(id);
  item.text = std::move(text);
  item.enabled = enabled;
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem MenuItem::check(std::string id, std::string text, bool enabled, bool checked) {
  MenuItem item;
  item.kind = Kind::Check;
  item.id = std::move(id);
  item.text = std::move(text);
  item.enabled = enabled;
  item.checked = checked;
  return item;
}

MenuItem MenuItem::predefined(StandardItem standard, std::string text) {
  MenuItem item;
  item.kind = Kind::Standard;
  item.standard = standard;
  item.text = std::move(text);
  return item;
}

MenuItem MenuItem::separator() {
  MenuItem item;
  item.kind = Kind::Separator;
  return item;
}

namespace {

std::string lower(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Spaces are dropped, so "Ctrl + Q" reads like "ctrl+q".
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

Result<Accelerator, Error> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::string_view rest = text;
  bool have_key = false;
  while (!rest.empty()) {
    // The search starts at 1 so that a plus in first place stays part of its token: "ctrl++" gives
    // "ctrl", then "+" as the key.
    auto plus = rest.find('+', 1);  // a lone "+" as the key is allowed
    std::string token = lower(rest.substr(0, plus));
    rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
    bool last = rest.empty();
    if (!last) {
      if (token == "cmd" || token == "command" || token == "ctrl" || token == "control" ||
          token == "cmdorctrl" || token == "commandorcontrol" || token == "cmdorcontrol" ||
          token == "commandorctrl") {
        accelerator.modifiers |= GDK_CONTROL_MASK;
      } else if (token == "shift") {
        accelerator.modifiers |= GDK_SHIFT_MASK;
      } else if (token == "alt" || token == "option") {
        accelerator.modifiers |= GDK_MOD1_MASK;
      } else if (token == "super" || token == "meta") {
        accelerator.modifiers |= GDK_SUPER_MASK;
      } else {
        return fail(Error{"invalid accelerator `" + std::string(text) + "`: unknown modifier `" +
                          token + "`"});
      }
      continue;
    }
    guint key = 0;
    if (token.size() == 1) {
      // The token is in lower case by now, so "CmdOrCtrl+Shift+N" yields the key value of "n" with
      // Control and Shift set.
      key = gdk_unicode_to_keyval(static_cast<unsigned char>(token[0]));
    } else if (!token.empty()) {
      // Named keys: "f5", "escape", "space", ... as GDK spells them.
      std::string name = token;
      // GDK names are case-sensitive: "f5" has to become "F5".
      if (name[0] == 'f' && name.size() <= 3) name[0] = 'F';
      key = gdk_keyval_from_name(name.c_str());
      if (key == GDK_KEY_VoidSymbol) {
        // "space" is found as written, while "escape" is found on this second try, as "Escape".
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        key = gdk_keyval_from_name(name.c_str());
      }
    }
    // A token of nothing but spaces ends up empty, leaves the key at 0 and is refused here too.
    if (key == 0 || key == GDK_KEY_VoidSymbol || ((key & 0x01000000) != 0 && token.size() > 1)) {
      return fail(
          Error{"invalid accelerator `" + std::string(text) + "`: unknown key `" + token + "`"});
    }
    accelerator.key = key;
    have_key = true;
  }
  // Reached for an empty text alone, since the last token either sets the key or returns an error.
  if (!have_key) return fail(Error{"invalid accelerator `" + std::string(text) + "`: no key"});
  return accelerator;
}

}  // namespace vellora::shell
