// The per-application folders, named by the application's identifier.
//
//   data      $XDG_DATA_HOME/<identifier>    (default ~/.local/share/<identifier>)
//   config    $XDG_CONFIG_HOME/<identifier>  (default ~/.config/<identifier>)
//   log       <data>/logs
//   resource  <bundle>/resources, where the bundle is the executable's folder's parent
//
// A relative XDG variable is ignored, as the XDG rules ask. Nothing is created.
//
// Thread safety: immutable after construction; any thread.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/shell/shell_error.h"

namespace vellora::shell {

struct PathEnvironment {
  std::string xdg_data_home;         // empty when unset
  std::string xdg_config_home;       // empty when unset
  std::string home;                  // empty when unknown
  std::filesystem::path executable;  // absolute; empty when unknown
};

// Read from the process: environment variables, the password database for a
// missing HOME, and /proc/self/exe.
PathEnvironment current_path_environment();

class PathResolver {
 public:
  PathResolver(std::string identifier, PathEnvironment environment);

  Result<std::filesystem::path, Error> data_dir() const;
  Result<std::filesystem::path, Error> config_dir() const;
  Result<std::filesystem::path, Error> log_dir() const;
  Result<std::filesystem::path, Error> resource_dir() const;
  Result<std::filesystem::path, Error> executable() const;

 private:
  std::string identifier_;
  PathEnvironment environment_;
};

}  // namespace vellora::shell
