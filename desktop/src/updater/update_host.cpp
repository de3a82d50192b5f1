/*
 * Default host behaviour, passed straight to the process helpers; an implementation may override
 * either to avoid a real restart.
 */
#include "updater/update_host.h"

#include "updater/restart.h"

namespace vellora::updater {

std::optional<std::filesystem::path> UpdateHost::executable_path() {
  return running_executable();
}

Result<void, std::string> UpdateHost::restart(const std::filesystem::path& executable) {
  return restart_process(executable);
}

}  // namespace vellora::updater
