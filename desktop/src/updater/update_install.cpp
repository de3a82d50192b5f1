#include "updater/update_install.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <system_error>

#include "base/excerpt.h"
#include "log/log.h"
#include "updater/pending_update.h"
#include "updater/semver.h"
#include "updater/updater.h"

namespace vellora::updater {
namespace fs = std::filesystem;
namespace {

// Where the update goes: the bundle folder and the executable inside it.
struct InstallPlace {
  fs::path bundle;
  fs::path executable;
};

Result<InstallPlace, UpdateError> install_place(UpdateHost& host) {
  auto executable = host.executable_path();
  if (!executable) return UpdateError{"the running executable's path is unknown"};
  auto bundle = folder_above(*executable, 2);
  if (!bundle || !folder_above(*executable, 3)) {
    return UpdateError{"the running executable does not lie in an application folder"};
  }
  return InstallPlace{*bundle, *executable};
}

// Only a version newer than the running one is installed: an older one,
// even signed, would take back what a later release mended.
Result<void, UpdateError> check_newer(const std::string& version, const std::string& running) {
  const std::optional<SemVer> offered = parse_semver(version);
  const std::optional<SemVer> current = parse_semver(running);
  if (!offered || !current || compare_semver(*offered, *current) != std::strong_ordering::greater) {
    return UpdateError{fmt::format("the update {} is not newer than the running version {}",
                                   excerpt(version), excerpt(running))};
  }
  return {};
}

Result<InstallPlace, UpdateError> verify_and_install(UpdateHost& host,
                                                     const PendingUpdate& update) {
  TRY(verify_package(update.record, update.bytes));
  TRY(check_newer(update.record.version, host.updater_config().current_version));
  auto place = install_place(host);
  if (!place) return place;
  TRY(install_package(update.bytes, place->bundle, place->executable));
  return place;
}

// Writes an empty probe file into `folder` and removes it again; tells
// whether the write worked. A link in the probe's place is not followed: the
// truncation would empty whatever file it names.
bool folder_is_writable(const fs::path& folder) {
  fs::path probe = folder / kProbeFileName;
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  if (written) written = ::close(fd) == 0;
  std::error_code ignored;
  fs::remove(probe, ignored);
  return written;
}

}  // namespace

std::optional<fs::path> folder_above(const fs::path& executable, int levels) {
  fs::path current = executable;
  for (int i = 0; i < levels; ++i) {
    if (!current.has_relative_path()) return std::nullopt;
    current = current.parent_path();
    if (current.empty()) return std::nullopt;
  }
  return current;
}

std::optional<std::string> update_ready() {
  return pending_update_version();
}

Result<void, std::string> update_restart(UpdateHost& host) {
  std::optional<PendingUpdate> update = take_pending_update();
  if (!update) return fail(std::string("No update is waiting."));
  auto& logger = log::logger(log::Target::Updater);
  auto place = verify_and_install(host, *update);
  if (!place) {
    logger.error("update install: {}", place.error().text());
    return fail(std::string("Couldn't install the update."));
  }
  const std::string version = std::move(update->record.version);
  update.reset();
  auto restarted = host.restart(place->executable);
  if (!restarted) {
    // The install worked: the new version runs at the next start, which is
    // what the user is told.
    logger.error("update {} installed, but the restart failed: {}", excerpt(version),
                 restarted.error());
    return fail(fmt::format("Vellora {} is ready. Restart to update.", version));
  }
  return {};
}

void handle_run_event(UpdateHost& host, RunEvent event) {
  if (event != RunEvent::Exit) return;
  std::optional<PendingUpdate> update = take_pending_update();
  if (!update) return;
  auto& logger = log::logger(log::Target::Updater);

  std::optional<fs::path> holder;
  if (auto executable = host.executable_path()) holder = folder_above(*executable, 3);
  if (!holder || !folder_is_writable(*holder)) {
    logger.info("update {} waits: the app's folder isn't writable",
                excerpt(update->record.version));
    return;
  }
  auto place = verify_and_install(host, *update);
  if (place) {
    logger.info("update {} installed on quit", excerpt(update->record.version));
  } else {
    logger.error("update install on quit: {}", place.error().text());
  }
}

}  // namespace vellora::updater
