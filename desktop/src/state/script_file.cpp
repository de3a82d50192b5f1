/*
 * Converts between a Script and its JSON file. Writing goes from script_path through
 * script_file_text to replace_file_durably; both readers fetch the bytes and share
 * script_from_bytes, which calls parse_script_text. Scripts that are read or written come back
 * summarized, since the file holds only the four stored fields.
 */
#include "state/script_file.h"

#include <array>

#include "platform/files/whole_file.h"
#include "platform/json/json.h"
#include "state/durable_file.h"
#include "state/script_id.h"

namespace vellora {
namespace {

// The order matters: read_field tells the fields apart by their index here, with 3 being the only
// number.
constexpr std::array<std::string_view, 4> kFields = {"id", "title", "body", "updated_ms"};

Result<void, json::Error> read_field(Script& script, size_t field, json::Value& value) {
  if (field == 3) {
    auto updated = TRY(json::read_i64(value));
    script.updated_ms = updated;
    return {};
  }
  // The tree is ours: the text is moved out of it, not copied.
  auto text = TRY(json::take_string(value));
  std::string& target = field == 0 ? script.id : field == 1 ? script.title : script.body;
  target = std::move(text);
  return {};
}

}  // namespace

Result<std::filesystem::path> script_path(const AppPaths& paths, std::string_view id) {
  // The check comes before the id becomes part of a path. An id such as "../x" fails on its dots
  // and slash, so the file stays directly in scripts_dir.
  TRY(check_script_id(id));
  std::string name(id);
  name += ".json";
  return paths.scripts_dir / name;
}

std::string script_file_text(const Script& script) {
  json::Object record;
  record.reserve(4);
  record.push_back({"id", json::Value(script.id)});
  record.push_back({"title", json::Value(script.title)});
  record.push_back({"body", json::Value(script.body)});
  record.push_back({"updated_ms", json::Value(static_cast<long long>(script.updated_ms))});
  return json::to_pretty(json::Value(std::move(record)));
}

Result<Script> parse_script_text(std::string_view text) {
  auto parsed = json::parse(text);
  // Broken JSON and a record of the wrong shape both end as Invalid, each with the reader's own
  // text.
  if (!parsed) return AppError::invalid(parsed.error().text());
  Script script;
  const json::RecordShape shape{"Script", kFields, true};
  auto read = json::take_record(*parsed, shape, [&](size_t field, json::Value& value) {
    return read_field(script, field, value);
  });
  if (!read) return AppError::invalid(read.error().text());
  summarize_script(script);
  return script;
}

Result<Script> write_script(const AppPaths& paths, const Script& script) {
  auto path = TRY(script_path(paths, script.id));
  TRY(replace_file_durably(temporary_path_for(path), path, script_file_text(script)));
  // The caller's script stays as it is; the copy gets computed fields that match the written title
  // and body, whatever the argument held.
  Script stored = script;
  summarize_script(stored);
  return stored;
}

namespace {

Result<std::optional<Script>> script_from_bytes(files::ReadResult bytes) {
  if (!bytes) return AppError::io(bytes.error());
  // A missing file is a success without a script, so callers can tell it from a failed read.
  if (!bytes->has_value()) return std::optional<Script>();
  auto script = parse_script_text(**bytes);
  if (!script) {
    // A stored file is UTF-8 text; other bytes are a read failure rather than
    // a malformed record. The reader accepts only valid UTF-8, so this is
    // only asked when it failed.
    if (!json::is_valid_utf8(**bytes)) return AppError::io("stream did not contain valid UTF-8");
    return std::move(script).error();
  }
  return std::optional<Script>(std::move(script).value());
}

}  // namespace

Result<std::optional<Script>> read_script_file(const std::filesystem::path& path) {
  return script_from_bytes(files::read_whole_file(path));
}

Result<std::optional<Script>> read_script_file_at(int folder, const char* name) {
  return script_from_bytes(files::read_whole_file_at(folder, name));
}

}  // namespace vellora
