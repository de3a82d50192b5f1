/*
 * Derives the application's paths from two base folders and makes sure both directories exist
 * before anyone receives the record.
 */
#include "state/app_paths.h"

#include <system_error>

namespace vellora {
namespace {

Result<void> create_folder(const std::filesystem::path& dir) {
  std::error_code error;
  // The error_code overload returns a file system failure as a value instead of throwing it, which
  // lets it become an AppError.
  std::filesystem::create_directories(dir, error);
  if (error) return AppError::io(error);
  return {};
}

}  // namespace

Result<std::shared_ptr<const AppPaths>> init_app_paths(
    const std::filesystem::path& data_dir, const std::filesystem::path& recordings_dir) {
  auto paths = std::make_shared<AppPaths>();
  paths->scripts_dir = data_dir / "scripts";
  paths->recordings_dir = recordings_dir;
  paths->appearance_file = data_dir / "appearance.json";
  TRY(create_folder(paths->scripts_dir));
  TRY(create_folder(paths->recordings_dir));
  return std::shared_ptr<const AppPaths>(std::move(paths));
}

}  // namespace vellora
