// Package extraction: whatever the archive, nothing is written outside the
// folder it is unpacked into, and an unpacked folder holds only files,
// folders and links that end inside it.
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "updater/package_install.h"

namespace fs = std::filesystem;

namespace {

// <sandbox>/outer/inner/into: entries that climb out by a level or two land
// in folders this target watches.
struct Sandbox {
  fs::path root;
  fs::path into;

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "vellora-fuzz-package-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    into = root / "outer" / "inner" / "into";
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const Sandbox& sandbox() {
  static const Sandbox box;
  return box;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

void check_unpacked(const fs::path& folder) {
  const fs::path root = fs::canonical(folder);
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      const fs::path target = fs::read_symlink(it->path());
      FUZZ_CHECK(!target.is_absolute());
      FUZZ_CHECK(is_inside(fs::weakly_canonical(it->path().parent_path() / target), root));
    } else {
      FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
    }
  }
}

// Everything in the sandbox but the unpack folder: it must stay the three
// folders made here.
void check_nothing_outside(const Sandbox& box) {
  std::set<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(box.root);
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == box.into) {
      it.disable_recursion_pending();
      continue;
    }
    found.insert(it->path());
  }
  const std::set<fs::path> made = {box.root / "outer", box.root / "outer" / "inner"};
  FUZZ_CHECK(found == made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Sandbox& box = sandbox();
  fs::create_directories(box.into);
  auto folder = vellora::updater::extract_package(std::span(data, size), box.into);
  if (folder) {
    FUZZ_CHECK(folder->parent_path() == box.into);
    check_unpacked(*folder);
  } else {
    FUZZ_CHECK(!folder.error().text().empty());
  }
  check_nothing_outside(box);
  fs::remove_all(box.into);
  return 0;
}
