// Wrappers of the script library commands.
#include <optional>
#include <string>

#include "app/answers.h"
#include "app/commands.h"
#include "app/import_file_name.h"
#include "base/excerpt.h"
#include "log/log.h"
#include "platform/files/whole_file.h"
#include "platform/json/utf8.h"
#include "state/app_state.h"
#include "state/change_notice.h"
#include "state/page_forms.h"
#include "state/script_library.h"

namespace vellora::app {
namespace {

constexpr std::string_view kCouldNotRead = "Couldn't read that file.";

// The largest file import_file reads. A script is read aloud: 16 MiB of text
// is some 2.5 million words, hundreds of hours of speech, while reading,
// decoding and cleaning it on the main thread stays short and its copies in
// memory stay small.
constexpr size_t kImportMaxBytes = size_t{16} << 20;

// The whole file, or nullopt when it cannot be read (missing, a folder, no
// permission, not a regular file, too large). Only the size is worth a log
// line: the other failures are the user's to see.
std::optional<std::string> read_import_file(const std::string& path) {
  auto bytes = files::read_whole_file(path, kImportMaxBytes);
  if (!bytes) {
    if (bytes.error() == std::errc::file_too_large) {
      log::logger(log::Target::Desktop)
          .warn("import: {} is larger than {} MiB", excerpt(path), kImportMaxBytes >> 20);
    }
    return std::nullopt;
  }
  return std::move(*bytes);
}

void answer_script(AppHandle& app, Invocation& call, Result<Script> result, bool changed) {
  if (!result) {
    reject_app_error(call.responder, std::move(result).error());
    return;
  }
  if (changed) emit_changed(app, "scripts");
  call.responder.resolve(serialize_script(*result));
}

}  // namespace

void scripts(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto listed = list_scripts(*state->paths);
  if (!listed) {
    reject_app_error(call.responder, std::move(listed).error());
    return;
  }
  call.responder.resolve(serialize_script_list(*listed));
}

void script(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto id = read_text_arg(call, "id");
  if (!id) return reject_arg(call.responder, id.error());
  answer_script(app, call, load_script(*state->paths, *id), false);
}

void create_script(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  answer_script(app, call, new_script(*state->paths), true);
}

void save_script(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto id = read_text_arg(call, "id");
  if (!id) return reject_arg(call.responder, id.error());
  auto title = read_text_arg(call, "title");
  if (!title) return reject_arg(call.responder, title.error());
  auto body = read_text_arg(call, "body");
  if (!body) return reject_arg(call.responder, body.error());
  answer_script(app, call, update_script(*state->paths, *id, std::move(*title), std::move(*body)),
                true);
}

void delete_script(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto id = read_text_arg(call, "id");
  if (!id) return reject_arg(call.responder, id.error());
  auto removed = remove_script(*state->paths, *id);
  if (!removed) {
    reject_app_error(call.responder, std::move(removed).error());
    return;
  }
  emit_changed(app, "scripts");
  resolve_null(call.responder);
}

void import_file(AppHandle& app, Invocation& call) {
  AppState* state = require_state(app, call);
  if (!state) return;
  auto path = read_text_arg(call, "path");
  if (!path) return reject_arg(call.responder, path.error());
  auto bytes = read_import_file(*path);
  if (!bytes) {
    call.responder.reject_with(kCouldNotRead);
    return;
  }
  const std::string text = json::to_utf8_lossy(*bytes);
  const std::optional<std::string> name = import_file_name(*path);
  answer_script(app, call,
                import_script(*state->paths, text,
                              name ? std::optional<std::string_view>(*name) : std::nullopt),
                true);
}

}  // namespace vellora::app
