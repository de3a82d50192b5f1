/*
 * Works out the application's folders from a snapshot of the environment.
 * current_path_environment() reads the process once, and PathResolver then computes each path from
 * that copy, so later changes to the variables have no effect. Unknown values stay empty in the
 * snapshot and turn into errors when a path that needs them is asked for.
 */
#include "platform/shell/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <utility>

namespace vellora::shell {

namespace {

// An unset variable and an empty one give the same result.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// An XDG base folder: the variable when absolute, else HOME/<fallback>.
Result<std::filesystem::path, Error> base_dir(const std::string& variable, const std::string& home,
                                              const char* fallback, std::string_view what) {
  // With XDG_DATA_HOME set to "data" and HOME to "/home/u", the relative value is passed over and
  // the base is "/home/u/.local/share".
  if (!variable.empty() && std::filesystem::path(variable).is_absolute())
    return std::filesystem::path(variable);
  if (home.empty() || !std::filesystem::path(home).is_absolute()) {
    return fail(Error{"could not resolve the " + std::string(what) +
                      " folder: the home folder is unknown"});
  }
  return std::filesystem::path(home) / fallback;
}

}  // namespace

PathEnvironment current_path_environment() {
  PathEnvironment e;
  e.xdg_data_home = env("XDG_DATA_HOME");
  e.xdg_config_home = env("XDG_CONFIG_HOME");
  e.home = env("HOME");
  if (e.home.empty()) {
    // The entry is in storage owned by the C library that a later call may overwrite, so the
    // folder is copied at once.
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
      e.home = pw->pw_dir;
  }
  std::error_code ec;
  // The error code form does not throw when the link cannot be read; the path then stays empty and
  // executable() reports it.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) e.executable = exe;
  return e;
}

PathResolver::PathResolver(std::string identifier, PathEnvironment environment)
    : identifier_(std::move(identifier)), environment_(std::move(environment)) {}

Result<std::filesystem::path, Error> PathResolver::data_dir() const {
  auto base = base_dir(environment_.xdg_data_home, environment_.home, ".local/share", "data");
  if (!base) return base;
  return *base / identifier_;
}

Result<std::filesystem::path, Error> PathResolver::config_dir() const {
  auto base = base_dir(environment_.xdg_config_home, environment_.home, ".config", "configuration");
  if (!base) return base;
  return *base / identifier_;
}

Result<std::filesystem::path, Error> PathResolver::log_dir() const {
  // The logs live under the data folder, so an error there is passed on.
  auto data = data_dir();
  if (!data) return data;
  return *data / "logs";
}

Result<std::filesystem::path, Error> PathResolver::executable() const {
  if (environment_.executable.empty() || !environment_.executable.is_absolute()) {
    return fail(Error{"could not resolve the path of the running executable"});
  }
  return environment_.executable;
}

Result<std::filesystem::path, Error> PathResolver::resource_dir() const {
  // For "/opt/app/bin/vellora" the two parent steps give "/opt/app", and the result is
  // "/opt/app/resources".
  auto exe = executable();
  if (!exe) return fail(Error{"could not resolve the resource folder: " + exe.error().text()});
  // bin/vellora -> the bundle is the folder above bin.
  return exe->parent_path().parent_path() / "resources";
}

}  // namespace vellora::shell
