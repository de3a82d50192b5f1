/*
 * Decides by exact name whether a window's page may call a framework command, and words the
 * refusal.
 */
#include "platform/shell/permissions.h"

#include <algorithm>

namespace vellora::shell {

bool is_framework_command(std::string_view command) {
  return command.starts_with("plugin:");
}

bool PermissionSet::allows(std::string_view label, std::string_view command) const {
  if (!is_framework_command(command)) return true;
  // Both the label and the full command must be listed; an empty list of windows therefore refuses
  // every framework command.
  if (std::find(windows.begin(), windows.end(), label) == windows.end()) return false;
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

std::string refusal_text(std::string_view label, std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed for window `";
  text += label;
  text += "`: it is not in the window's permission set";
  return text;
}

}  // namespace vellora::shell
