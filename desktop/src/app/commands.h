// The command surface: every application command the pages call, by name.
//
// dispatch_invoke picks the wrapper whose name equals the command name byte for
// byte. A wrapper reads its JSON arguments in order (the first failure is the
// answer and the body does not run), runs the body, sends its notice on
// success, then answers. Every command answers before it returns except
// voice_prepare, whose task answers when the preparation ends.
//
// Thread safety: dispatch_invoke and the wrappers run on the main thread, one
// call at a time.
#pragma once

#include <span>
#include <string_view>

#include "app/app_handle.h"
#include "app/invocation.h"

namespace vellora::app {

using CommandWrapper = void (*)(AppHandle& app, Invocation& call);

struct CommandEntry {
  std::string_view name;
  CommandWrapper wrapper;
};

// Every application command.
std::span<const CommandEntry> command_table();

// The entry whose name equals `name` byte for byte, or nullptr.
const CommandEntry* find_command(std::string_view name);

// Hands the call to its wrapper and returns true; for an unknown name leaves
// the call unanswered and returns false (the framework then answers
// "Command {name} not found").
bool dispatch_invoke(AppHandle& app, Invocation& call);

// The framework's error when the application state is not registered yet.
std::string state_not_managed_message(std::string_view command);

// The framework's error when a command that needs the calling window is
// called from a web view without one.
inline constexpr std::string_view kNotAWebviewWindow = "current webview is not a WebviewWindow";

// --- wrappers, one per command ---
void scripts(AppHandle& app, Invocation& call);
void script(AppHandle& app, Invocation& call);
void create_script(AppHandle& app, Invocation& call);
void save_script(AppHandle& app, Invocation& call);
void delete_script(AppHandle& app, Invocation& call);
void import_file(AppHandle& app, Invocation& call);
void appearance(AppHandle& app, Invocation& call);
void save_appearance(AppHandle& app, Invocation& call);
void reset_appearance(AppHandle& app, Invocation& call);
void voice_prepare(AppHandle& app, Invocation& call);
void voice_listen(AppHandle& app, Invocation& call);
void voice_pause(AppHandle& app, Invocation& call);
void voice_seek(AppHandle& app, Invocation& call);
void voice_status(AppHandle& app, Invocation& call);
void pacer_start(AppHandle& app, Invocation& call);
void pacer_reader_at(AppHandle& app, Invocation& call);
void pacer_tick(AppHandle& app, Invocation& call);
void pacer_reset(AppHandle& app, Invocation& call);
void pacer_stop(AppHandle& app, Invocation& call);
void overlay_open(AppHandle& app, Invocation& call);
void overlay_close(AppHandle& app, Invocation& call);
void overlay_script(AppHandle& app, Invocation& call);
void update_ready(AppHandle& app, Invocation& call);
void update_restart(AppHandle& app, Invocation& call);

// The registered state, or nullptr after answering the call with the
// framework's error.
AppState* require_state(AppHandle& app, Invocation& call);

}  // namespace vellora::app
