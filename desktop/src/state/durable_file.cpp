/*
 * Replaces a file's whole content by way of a temporary file. replace_file_durably writes, flushes
 * and closes that file, renames it, then flushes the folder; the first step that fails ends the
 * sequence, and its errno becomes the Io error. FileDescriptor closes whatever is still open on an
 * early return.
 */
#include "state/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vellora {
namespace {

// Call it straight after the failing call, before anything else can change errno. In a return
// statement it runs before the FileDescriptor destructors, so their close cannot overwrite the
// value.
AppError last_io_error() {
  return AppError::io(std::error_code(errno, std::system_category()));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close is seen.
  Result<void> close() {
    const int fd = fd_;
    // Cleared before the call, so the destructor cannot close the same number again.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return last_io_error();
    return {};
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_io_error();
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  FileDescriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return last_io_error();
  if (::fsync(dir.get()) != 0) return last_io_error();
  return dir.close();
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("json.tmp");
  return temporary;
}

Result<void> replace_file_durably(const std::filesystem::path& temporary,
                                  const std::filesystem::path& target, std::string_view bytes) {
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return last_io_error();
  if (auto written = write_all(file.get(), bytes); !written) return written;
  // The content must be on the disk before the rename makes it the target,
  // or a power loss could leave an empty or partial target behind.
  if (::fsync(file.get()) != 0) return last_io_error();
  if (auto closed = file.close(); !closed) return closed;
  if (::rename(temporary.c_str(), target.c_str()) != 0) return last_io_error();
  // The rename itself lasts through a power loss only once the folder is flushed. A failure here
  // is reported although the target already has the new content.
  return sync_folder(target.parent_path());
}

}  // namespace vellora
