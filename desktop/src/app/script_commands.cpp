// Wrappers of the script library commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/answers.h"
#include "app/commands.h"
#include "app/import_file_name.h"
#include "platform/json/utf8.h"
#include "state/app_state.h"
#include "state/change_notice.h"
#include "state/page_forms.h"
#include "state/script_library.h"

namespace vellora::app {
namespace {

constexpr std::string_view kCouldNotRead = "Couldn't read that file.";

// The whole file, or nullopt when it cannot be read (missing, a folder, no
// permission). Only regular files are read: a device or a pipe could block
// the main thread or never end.
std::optional<std::string> read_whole_file(const std::string& path) {
  // The system reads a path only up to its first NUL, which would name
  // another file than the one asked for.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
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
  auto bytes = read_whole_file(*path);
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
