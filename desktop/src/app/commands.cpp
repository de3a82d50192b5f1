/*
 * Maps command names to their wrappers and runs the one an incoming call names. dispatch_invoke
 * finds the entry and passes on the app and the call; the wrapper then answers through the call's
 * responder. Wrappers that need the application state get it from require_state, which answers the
 * call itself when there is none.
 */
#include "app/commands.h"

#include <fmt/format.h>

#include <array>

namespace vellora::app {
namespace {

// A command can be reached only through its entry here. The names are matched exactly, case
// included, and the first match wins.
constexpr std::array kCommands = {
    CommandEntry{"scripts", &scripts},
    CommandEntry{"script", &script},
    CommandEntry{"create_script", &create_script},
    CommandEntry{"save_script", &save_script},
    CommandEntry{"delete_script", &delete_script},
    CommandEntry{"import_file", &import_file},
    CommandEntry{"appearance", &appearance},
    CommandEntry{"save_appearance", &save_appearance},
    CommandEntry{"reset_appearance", &reset_appearance},
    CommandEntry{"voice_prepare", &voice_prepare},
    CommandEntry{"voice_listen", &voice_listen},
    CommandEntry{"voice_pause", &voice_pause},
    CommandEntry{"voice_seek", &voice_seek},
    CommandEntry{"voice_status", &voice_status},
    CommandEntry{"pacer_start", &pacer_start},
    CommandEntry{"pacer_reader_at", &pacer_reader_at},
    CommandEntry{"pacer_tick", &pacer_tick},
    CommandEntry{"pacer_reset", &pacer_reset},
    CommandEntry{"pacer_stop", &pacer_stop},
    CommandEntry{"overlay_open", &overlay_open},
    CommandEntry{"overlay_close", &overlay_close},
    CommandEntry{"overlay_script", &overlay_script},
    CommandEntry{"update_ready", &update_ready},
    CommandEntry{"update_restart", &update_restart},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

// The pointer refers to the static table, so it stays valid until the process ends; an unknown
// name gives nullptr.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// False means that no wrapper ran and the call is still unanswered. True says only that one ran,
// even if it rejected the call.
bool dispatch_invoke(AppHandle& app, Invocation& call) {
  const CommandEntry* entry = find_command(call.command);
  if (entry == nullptr) return false;
  entry->wrapper(app, call);
  return true;
}

std::string state_not_managed_message(std::string_view command) {
  return fmt::format("state not managed for field `state` on command `{}`", command);
}

// On nullptr the call has already been rejected, so the wrapper must return without answering
// again.
AppState* require_state(AppHandle& app, Invocation& call) {
  AppState* state = app.state();
  if (state == nullptr) call.responder.reject_with(state_not_managed_message(call.command));
  return state;
}

}  // namespace vellora::app
