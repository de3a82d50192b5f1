#include "updater/package_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "updater/updater.h"

namespace vellora::updater {
namespace fs = std::filesystem;
namespace {

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

UpdateError package_error(std::string_view reason) {
  return UpdateError{fmt::format("the update package is unusable: {}", reason)};
}

std::string archive_reason(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown archive error";
}

// The components of an entry's name, without "." and empty ones; none when
// the name is absolute or climbs with "..".
std::optional<std::vector<std::string>> clean_components(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

fs::path join(const fs::path& base, const std::vector<std::string>& parts, size_t count) {
  fs::path out = base;
  for (size_t i = 0; i < count; ++i) out /= parts[i];
  return out;
}

// Whether a link at depth `depth` below the package folder, pointing at
// `target`, stays inside the folder when read component by component.
bool link_stays_inside(std::string_view target, size_t depth) {
  if (target.empty() || target.front() == '/') return false;
  long level = static_cast<long>(depth);
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      if (--level < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++level;
    }
    start = end + 1;
  }
  return true;
}

// True when a folder on the way to `path` (below `root`) is a link, so that
// writing `path` would write somewhere else.
bool passes_through_link(const fs::path& root, const std::vector<std::string>& parts) {
  for (size_t count = 1; count < parts.size(); ++count) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(join(root, parts, count), ec))) return true;
  }
  return false;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// Every link, resolved on disk, must end inside `folder` (a link through
// another link can climb out although each looks harmless on its own, and a
// hard link can move a link to where its target climbs further). A dangling
// link is resolved as far as its target exists, so its own target is read
// rather than followed.
Result<void, UpdateError> check_links_on_disk(const fs::path& folder) {
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return package_error(ec.message());
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    fs::path target = fs::read_symlink(it->path(), ec);
    fs::path resolved;
    if (!ec) resolved = fs::weakly_canonical(it->path().parent_path() / target, ec);
    if (ec || target.is_absolute() || !is_inside(resolved, root)) {
      return package_error(
          fmt::format("a link leaves the application folder: {}",
                      it->path().lexically_relative(folder.parent_path()).string()));
    }
  }
  if (ec) return package_error(ec.message());
  return {};
}

// Writes out what was unpacked into `folder`'s file system, so that a power
// loss after the swap cannot leave the new version's files empty.
Result<void, UpdateError> sync_to_disk(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    return UpdateError{
        fmt::format("couldn't write the new application folder out: {}", std::strerror(error))};
  }
  ::close(fd);
  return {};
}

constexpr std::string_view kStagingPrefix = ".vellora-update-";

// The process that made a staging folder, from its name
// ".vellora-update-<pid>-XXXXXX"; nothing for any other name.
std::optional<pid_t> staging_owner(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return std::nullopt;
  name.remove_prefix(kStagingPrefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 6) {
    return std::nullopt;
  }
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// Removes the staging folders of installs that a kill or a power loss ended
// before they removed their own: folders whose process is gone. An install
// of another running copy keeps its folder.
void remove_abandoned_staging(const fs::path& beside) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(beside, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const auto owner = staging_owner(it->path().filename().string());
    if (!owner || *owner == ::getpid()) continue;
    std::error_code status_error;
    if (!fs::is_directory(it->symlink_status(status_error))) continue;
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// A temporary folder beside the installed one, removed with what it holds.
class StagingFolder {
 public:
  static Result<StagingFolder, UpdateError> create(const fs::path& beside) {
    remove_abandoned_staging(beside);
    std::string pattern =
        (beside / fmt::format("{}{}-XXXXXX", kStagingPrefix, ::getpid())).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      return UpdateError{
          fmt::format("couldn't create a folder beside the application: {}", std::strerror(errno))};
    }
    return StagingFolder(fs::path(pattern));
  }
  StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

Result<fs::path, UpdateError> extract_package(std::span<const uint8_t> bytes, const fs::path& into,
                                              uint64_t max_unpacked_bytes) {
  std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return package_error("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Paths are checked here before they reach the writer; it refuses ".." and
  // never replaces what an earlier entry wrote.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return package_error(archive_reason(reader.get()));
  }

  std::optional<std::string> top;
  uint64_t unpacked = 0;
  const auto too_large = [&] {
    return package_error(fmt::format("it unpacks to more than {} bytes", max_unpacked_bytes));
  };
  archive_entry* entry = nullptr;
  while (true) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return package_error(archive_reason(reader.get()));

    const char* raw_name = archive_entry_pathname(entry);
    std::string name = raw_name != nullptr ? raw_name : "";
    auto parts = clean_components(name);
    if (!parts) return package_error(fmt::format("an entry has an unsafe path: {}", name));
    if (parts->empty()) continue;  // "./"
    if (!top) top = parts->front();
    if (parts->front() != *top) {
      return package_error("the package holds more than the application folder");
    }

    mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (parts->size() == 1 && (type != AE_IFDIR || hardlink != nullptr)) {
      return package_error("the package's top entry is not a folder");
    }
    if (hardlink != nullptr) {
      auto target = clean_components(hardlink);
      if (!target || target->empty() || target->front() != *top ||
          passes_through_link(into, *target)) {
        return package_error(fmt::format("a link leaves the application folder: {}", name));
      }
      archive_entry_set_hardlink(entry, join(into, *target, target->size()).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(target, parts->size() - 2)) {
        return package_error(fmt::format("a link leaves the application folder: {}", name));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return package_error(
          fmt::format("an entry is neither a file, a folder nor a link: {}", name));
    }
    if (passes_through_link(into, *parts)) {
      return package_error(fmt::format("an entry lies behind a link: {}", name));
    }

    archive_entry_set_pathname(entry, join(into, *parts, parts->size()).c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return package_error(archive_reason(writer.get()));
    }
    if (type == AE_IFREG && hardlink == nullptr) {
      // The declared size first, then what is really written: an entry
      // may hold more data than its header says.
      const la_int64_t declared = archive_entry_size(entry);
      if (declared > 0 && static_cast<uint64_t>(declared) > max_unpacked_bytes - unpacked) {
        return too_large();
      }
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
             ARCHIVE_OK) {
        if (size > max_unpacked_bytes - unpacked) return too_large();
        unpacked += size;
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return package_error(archive_reason(writer.get()));
        }
      }
      if (status != ARCHIVE_EOF) return package_error(archive_reason(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return package_error(archive_reason(writer.get()));
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return package_error(archive_reason(writer.get()));
  }
  if (!top) return package_error("the package is empty");
  fs::path folder = into / *top;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {
    return package_error("the package's top entry is not a folder");
  }
  TRY(check_links_on_disk(folder));
  return folder;
}

Result<void, UpdateError> swap_folders(const fs::path& installed, const fs::path& replacement) {
  if (renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) {
    return {};
  }
  int exchange_error = errno;
  if (exchange_error != EINVAL && exchange_error != ENOSYS && exchange_error != EOPNOTSUPP) {
    return UpdateError{
        fmt::format("couldn't replace the application folder: {}", std::strerror(exchange_error))};
  }
  // No atomic exchange here: move the installed folder aside, move the new
  // one in, and put the old one back when that fails.
  fs::path aside = replacement;
  aside += ".previous";
  if (std::rename(installed.c_str(), aside.c_str()) != 0) {
    return UpdateError{
        fmt::format("couldn't move the application folder aside: {}", std::strerror(errno))};
  }
  if (std::rename(replacement.c_str(), installed.c_str()) != 0) {
    int move_error = errno;
    std::rename(aside.c_str(), installed.c_str());
    return UpdateError{
        fmt::format("couldn't move the new application folder in: {}", std::strerror(move_error))};
  }
  std::rename(aside.c_str(), replacement.c_str());
  return {};
}

Result<void, UpdateError> install_package(std::span<const uint8_t> bytes,
                                          const fs::path& bundle_dir, const fs::path& executable) {
  fs::path inside = executable.lexically_relative(bundle_dir);
  if (inside.empty() || *inside.begin() == "..") {
    return UpdateError{"the executable does not lie in the application folder"};
  }
  auto staging = StagingFolder::create(bundle_dir.parent_path());
  if (!staging) return std::move(staging).error();
  auto folder = extract_package(bytes, staging->path());
  if (!folder) return std::move(folder).error();
  std::error_code ec;
  fs::file_status program = fs::symlink_status(*folder / inside, ec);
  if (!fs::is_regular_file(program)) {
    return package_error(fmt::format("it holds no {}", inside.string()));
  }
  // A folder whose program cannot be started would not run at the next start.
  if ((program.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    return package_error(fmt::format("{} is not executable", inside.string()));
  }
  TRY(sync_to_disk(*folder));
  // After the swap the staging folder holds the old version, which goes
  // with it.
  return swap_folders(bundle_dir, *folder);
}

}  // namespace vellora::updater
