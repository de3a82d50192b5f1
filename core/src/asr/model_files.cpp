/*
 * Builds paths inside a speech-model folder and reads whole entries as text. Failures to open,
 * read or validate an entry all give the same error, so callers cannot tell them apart.
 */
#include "asr/model_files.h"

#include <cstdio>
#include <memory>

#include "platform/json/utf8.h"

namespace vellora {
namespace {

struct FileCloser {
  // unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string join_model_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gets a slash as well, which makes the path start at the root.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

AppError missing_model_entry(std::string_view name) {
  return AppError::speech("The speech model is missing " + std::string(name) + ".");
}

Result<std::string> read_model_file(std::string_view folder, std::string_view name) {
  const std::string path = join_model_path(folder, name);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return missing_model_entry(name);
  std::string text;
  char buffer[16384];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    // A short read means end of file or an error; ferror below tells which.
    if (got < sizeof buffer) break;
  }
  // A folder opens on Linux but fails to read.
  if (std::ferror(file.get())) return missing_model_entry(name);
  if (!json::is_valid_utf8(text)) return missing_model_entry(name);
  return text;
}

}  // namespace vellora
