// Which of the framework's own commands the pages may call.
//
// Framework commands are named "plugin:<group>|<command>", e.g.
// "plugin:window|start_dragging"; every other name is an application command
// and always allowed. The set is checked on every call from a page.
//
// Thread safety: immutable after construction; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::shell {

struct PermissionSet {
  std::vector<std::string> windows;   // labels the set applies to
  std::vector<std::string> commands;  // allowed framework commands, full names

  bool allows(std::string_view label, std::string_view command) const;
};

bool is_framework_command(std::string_view command);

// "Command {command} not allowed for window `{label}`: it is not in the window's permission set"
std::string refusal_text(std::string_view label, std::string_view command);

}  // namespace vellora::shell
