/*
 * Opens one decoder network from a model folder and words runtime failures as speech errors. The
 * path is checked before the runtime sees it, so an absent entry is reported by its name.
 */
#include "asr/decoder_sessions.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "asr/model_files.h"

namespace vellora {

AppError recognition_failed(const ort::Error& error) {
  return AppError::speech("Speech recognition failed: " + error.message);
}

Result<ort::Session> open_onnx_session(std::string_view folder, std::string_view name) {
  const std::string path = join_model_path(folder, name);
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  // A folder of that name counts as missing too.
  if (code || !std::filesystem::is_regular_file(status)) return missing_model_entry(name);

  auto session = ort::open_recogniser_session(path);
  if (!session) return recognition_failed(session.error());
  return std::move(session).value();
}

}  // namespace vellora
