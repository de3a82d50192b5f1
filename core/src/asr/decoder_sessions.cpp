#include "asr/decoder_sessions.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "asr/model_files.h"
#include "platform/ort/environment.h"

namespace vellora {

AppError recognition_failed(const ort::Error& error) {
  return AppError::speech("Speech recognition failed: " + error.message);
}

Result<ort::Session> open_onnx_session(std::string_view folder, std::string_view name) {
  const std::string path = join_model_path(folder, name);
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (code || !std::filesystem::is_regular_file(status)) return missing_model_entry(name);

  auto env = ort::Environment::shared();
  if (!env) return recognition_failed(env.error());
  auto options = ort::SessionOptions::create();
  if (!options) return recognition_failed(options.error());
  // Only a preference: without it the runtime still picks a device itself.
  (void)options->set_ep_selection_policy(ort::DevicePolicy::MaxEfficiency);
  if (auto set = options->set_intra_op_threads(2); !set) return recognition_failed(set.error());
  if (auto set = options->set_inter_op_threads(1); !set) return recognition_failed(set.error());
  auto session = ort::Session::open(**env, path, *options);
  if (!session) return recognition_failed(session.error());
  return std::move(session).value();
}

}  // namespace vellora
