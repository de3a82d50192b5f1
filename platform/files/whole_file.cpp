#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vellora::files {
namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

std::error_code error_of(std::errc code) {
  return std::make_error_code(code);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ReadResult read_whole_file(const std::filesystem::path& path, size_t max_bytes) {
  if (path.native().find('\0') != std::string::npos) return error_of(std::errc::invalid_argument);
  return read_whole_file_at(AT_FDCWD, path.c_str(), max_bytes);
}

ReadResult read_whole_file_at(int folder, const char* name, size_t max_bytes) {
  Descriptor file(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return last_error();
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_error();
  if (S_ISDIR(status.st_mode)) return error_of(std::errc::is_a_directory);
  if (!S_ISREG(status.st_mode)) return error_of(std::errc::invalid_argument);
  const auto size = static_cast<size_t>(std::max<off_t>(status.st_size, 0));
  if (size > max_bytes) return error_of(std::errc::file_too_large);

  // Read straight into the text, asking for one byte more than the size: a
  // file that gives exactly its size in a shorter read has ended, which saves
  // a second read; a file that grew meanwhile is still read whole, up to the
  // limit.
  std::string bytes;
  size_t capacity = size > 0 ? size + 1 : 4096;
  size_t filled = 0;
  while (true) {
    if (filled == capacity) capacity = capacity * 2;
    if (filled > max_bytes) return error_of(std::errc::file_too_large);
    capacity = std::min(capacity, max_bytes == kNoLimit ? max_bytes : max_bytes + 1);
    bytes.resize(capacity);
    const size_t wanted = capacity - filled;
    const ssize_t got = ::read(file.get(), bytes.data() + filled, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
    if (size > 0 && filled == size && static_cast<size_t>(got) < wanted) break;
  }
  if (filled > max_bytes) return error_of(std::errc::file_too_large);
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace vellora::files
