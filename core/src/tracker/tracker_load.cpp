// Tracker::create lives apart from the tracker so that the tracker and its
// tests build without the speech model.
#include "asr/speech_model.h"
#include "tracker/tracker.h"

namespace vellora {

Result<SharedTracker> Tracker::create(std::string model_dir, std::string script) {
  Result<std::unique_ptr<SpeechModel>> model = SpeechModel::load(model_dir);
  if (!model) return std::move(model).error();
  return create_with(std::move(*model), std::move(script));
}

}  // namespace vellora
