#include "state/script_library.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "state/clock.h"
#include "state/durable_file.h"
#include "state/script_file.h"
#include "state/script_id.h"
#include "state/white_space.h"

namespace vellora {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Folder = std::unique_ptr<DIR, DirCloser>;

// Newest first; equal times by id, byte by byte (a prefix first).
bool listed_before(const Script& a, const Script& b) {
  if (a.updated_ms != b.updated_ms) return a.updated_ms > b.updated_ms;
  return a.id < b.id;
}

// Reading and parsing the files is most of a large library's listing, and
// each file stands alone: a few threads share them. Every result keeps its
// place, so the listing is the same as reading the files one by one; a file
// that cannot be read or parsed leaves its place empty.
std::vector<std::optional<Script>> read_in_folder_order(int folder,
                                                        const std::vector<std::string>& names) {
  constexpr size_t kFilesPerThread = 256;
  constexpr size_t kMostHelpers = 3;
  std::vector<std::optional<Script>> read(names.size());
  std::atomic<size_t> next{0};
  // What a helper threw (memory running out) is thrown again by the caller,
  // as reading in one thread would.
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < names.size();
           i = next.fetch_add(1, std::memory_order_relaxed)) {
        auto script = read_script_file_at(folder, names[i].c_str());
        if (script && script->has_value()) read[i] = std::move(**script);
      }
    } catch (...) {
      next.store(names.size(), std::memory_order_relaxed);
      const std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const size_t cores = std::max(std::thread::hardware_concurrency(), 1u);
  const size_t helpers = std::min({kMostHelpers, cores - 1, names.size() / kFilesPerThread});
  std::vector<std::jthread> threads;
  threads.reserve(helpers);
  for (size_t k = 0; k < helpers; ++k) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there are do the rest
    }
  }
  work();
  threads.clear();  // joined: every place is filled before it is handed on
  if (failure) std::rethrow_exception(failure);
  return read;
}

}  // namespace

bool is_script_file_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "json";
}

Result<std::vector<Script>> list_scripts(const AppPaths& paths) {
  Folder folder(::opendir(paths.scripts_dir.c_str()));
  if (!folder) return AppError::io(std::error_code(errno, std::system_category()));
  std::vector<std::string> names;
  // A failing readdir ends the listing as the end of the folder would.
  while (const dirent* entry = ::readdir(folder.get())) {
    if (is_script_file_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  std::vector<std::optional<Script>> read = read_in_folder_order(::dirfd(folder.get()), names);
  std::vector<Script> scripts;
  scripts.reserve(read.size());
  for (auto& script : read) {
    if (script) scripts.push_back(std::move(*script));
  }
  std::stable_sort(scripts.begin(), scripts.end(), listed_before);
  return scripts;
}

Result<Script> load_script(const AppPaths& paths, std::string_view id) {
  auto path = TRY(script_path(paths, id));
  auto read = TRY(read_script_file(path));
  if (!read.has_value()) return AppError::not_found(std::string(id));
  return std::move(*read);
}

Result<Script> new_script(const AppPaths& paths) {
  auto id = TRY(new_script_id());
  Script script;
  script.id = std::move(id);
  script.updated_ms = now_ms();
  return write_script(paths, script);
}

Result<Script> update_script(const AppPaths& paths, std::string_view id, std::string title,
                             std::string body) {
  auto path = TRY(script_path(paths, id));
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return AppError::not_found(std::string(id));
  Script script;
  script.id = std::string(id);
  script.title = std::move(title);
  script.body = std::move(body);
  script.updated_ms = now_ms();
  return write_script(paths, script);
}

Result<void> remove_script(const AppPaths& paths, std::string_view id) {
  auto path = TRY(script_path(paths, id));
  std::error_code error;
  std::filesystem::remove_all(paths.recordings_dir / std::string(id), error);
  if (error && error != std::errc::no_such_file_or_directory) return AppError::io(error);
  // A temporary file a kill left behind goes first, so that a failure leaves
  // the script's file in place.
  for (const auto& file : {temporary_path_for(path), path}) {
    error.clear();
    std::filesystem::remove(file, error);
    if (error && error != std::errc::no_such_file_or_directory) return AppError::io(error);
  }
  return {};
}

std::string clean_imported_text(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string cleaned;
  cleaned.reserve(text.size());
  size_t line_start = 0;
  while (true) {
    const size_t line_end = text.find('\n', line_start);
    const bool last = line_end == std::string_view::npos;
    const std::string_view line =
        text.substr(line_start, last ? std::string_view::npos : line_end - line_start);
    cleaned += trim_white_space_end(line);
    if (last) break;
    cleaned += '\n';
    line_start = line_end + 1;
  }
  const size_t first = cleaned.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  const size_t last = cleaned.find_last_not_of('\n');
  return cleaned.substr(first, last - first + 1);
}

std::string title_from_file_name(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = trim_white_space(name);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(trim_white_space(name));
}

Result<Script> import_script(const AppPaths& paths, std::string_view text,
                             std::optional<std::string_view> name) {
  std::string body = clean_imported_text(text);
  if (body.empty()) return AppError::nothing_to_import();
  std::string title = name ? title_from_file_name(*name) : std::string();
  if (title.empty()) title = title_from_body(body).value_or(std::string());
  auto id = TRY(new_script_id());
  Script script;
  script.id = std::move(id);
  script.title = std::move(title);
  script.body = std::move(body);
  script.updated_ms = now_ms();
  return write_script(paths, script);
}

}  // namespace vellora
