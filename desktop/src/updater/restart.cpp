#include "updater/restart.h"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vellora::updater {

Result<void, std::string> restart_process(const std::filesystem::path& executable) {
  // Descriptors (the log file, sockets) must not leak into the new process;
  // close-on-exec keeps them usable should exec fail.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  std::string program = executable.string();
  char* const argv[] = {program.data(), nullptr};
  execv(program.c_str(), argv);
  return fail(std::string("couldn't start ") + program + ": " + std::strerror(errno));
}

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace vellora::updater
