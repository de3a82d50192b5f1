// A fresh folder under the system's temporary folder, removed with its
// content when the fixture goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app_error_printer.h"
#include "state/app_paths.h"

namespace vellora::testing {

// The folder is created in the constructor and removed in the destructor, so no path handed out by
// path() may be used after the object is gone.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and is copied to path_ only after the call.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vellora-state-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing out of the destructor when the
    // removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A data folder with its scripts and recordings folders made.
class LibraryFixture {
 public:
  LibraryFixture()
      : paths_(*init_app_paths(folder_.path() / "data", folder_.path() / "data" / "recordings")) {}

  const AppPaths& paths() const { return *paths_; }
  const std::filesystem::path& root() const { return folder_.path(); }

 private:
  // Must stay declared before paths_: members are initialised in declaration order, and paths_ is
  // built from folder_.path().
  TempFolder folder_;
  std::shared_ptr<const AppPaths> paths_;
};

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vellora::testing
