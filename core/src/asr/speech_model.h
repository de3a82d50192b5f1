// The recogniser of one speech-model folder: a token-and-duration transducer
// (encoder, prediction network, joint network) with its feature front end and
// vocabulary.
//
//   Result<std::unique_ptr<SpeechModel>> model = SpeechModel::load(model_dir);
//   if (!model) return model.error();          // Invalid or Speech
//   Result<std::string> text = (*model)->transcribe(samples);
//
// The folder holds "features.json", "Encoder.mlmodelc", "pred.onnx",
// "joint.onnx", "meta.json" and "vocab.json". Errors name those entries, never
// the folder's path.
//
// Thread safety: load may run on any thread, also several at once (the
// runtime environment they share is created under a process-wide lock).
// transcribe is called by one thread at a time; its owner (the tracker) holds
// its own mutex around the call, then the encoder takes its mutex inside.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asr/meta.h"
#include "asr/recogniser.h"
#include "base/app_error.h"

namespace vellora {

class MelFrontEnd;
class CoreMlEncoder;
struct DecoderSessions;

class SpeechModel final : public Recogniser {
 public:
  // Reads and checks the whole folder. Malformed "features.json", "meta.json"
  // or "vocab.json" gives Invalid with the JSON reader's text; every other
  // failure gives Speech. Nothing of a failed load survives.
  static Result<std::unique_ptr<SpeechModel>> load(std::string_view folder);

  SpeechModel(const SpeechModel&) = delete;
  SpeechModel& operator=(const SpeechModel&) = delete;
  ~SpeechModel() override;

  // samples: 16 kHz mono, any number; cut into chunks of 64000. Gives the
  // words heard separated by single spaces, empty when nothing was heard, or a
  // Speech error (no partial text).
  Result<std::string> transcribe(std::span<const float> samples) override;

  const MelFrontEnd& front_end() const { return *front_end_; }
  const Meta& meta() const { return meta_; }
  const std::vector<std::string>& vocabulary() const { return vocabulary_; }

 private:
  SpeechModel(std::unique_ptr<MelFrontEnd> front_end, std::unique_ptr<CoreMlEncoder> encoder,
              std::unique_ptr<DecoderSessions> sessions, Meta meta,
              std::vector<std::string> vocabulary);

  std::unique_ptr<MelFrontEnd> front_end_;
  std::unique_ptr<CoreMlEncoder> encoder_;
  std::unique_ptr<DecoderSessions> sessions_;
  Meta meta_;
  std::vector<std::string> vocabulary_;
};

}  // namespace vellora
