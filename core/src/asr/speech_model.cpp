/*
 * Loads the parts of a speech model from one folder and runs them in sequence over audio. In
 * transcribe each chunk of samples becomes a feature matrix, the encoder turns that into frames,
 * the decoder turns the frames into tokens, and the vocabulary turns the tokens into text. load
 * builds the parts one after another and stops at the first failure, so a model object exists only
 * with all of them in place.
 */
#include "asr/speech_model.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "asr/coreml_encoder.h"
#include "asr/decoder_sessions.h"
#include "asr/detokenise.h"
#include "asr/greedy_decoder.h"
#include "asr/model_files.h"
#include "asr/model_records.h"
#include "mel/mel_front_end.h"

namespace vellora {
namespace {

// Samples per chunk: the four seconds the encoder's window holds.
constexpr std::size_t kChunkSamples = 64000;

// The band count of "features.json" asks for more memory than there is.
AppError features_too_large() {
  return AppError::speech("Speech recognition failed: the chunk's features do not fit in memory.");
}

}  // namespace

SpeechModel::SpeechModel(std::unique_ptr<MelFrontEnd> front_end,
                         std::unique_ptr<CoreMlEncoder> encoder,
                         std::unique_ptr<DecoderSessions> sessions, Meta meta,
                         std::vector<std::string> vocabulary)
    : front_end_(std::move(front_end)),
      encoder_(std::move(encoder)),
      sessions_(std::move(sessions)),
      meta_(std::move(meta)),
      vocabulary_(std::move(vocabulary)) {}

// Defined here because the header only forward-declares the types behind the unique_ptr members,
// and deleting them needs their full definitions.
SpeechModel::~SpeechModel() = default;

Result<std::unique_ptr<SpeechModel>> SpeechModel::load(std::string_view folder) {
  // Every step owns what it built, so an early return releases all of it.
  auto features_text = TRY(read_model_file(folder, "features.json"));
  auto config = TRY(read_mel_config(features_text));
  // Checks the settings, builds the padded window and plans the FFT.
  auto front_end = TRY(MelFrontEnd::create(std::move(config)));

  auto encoder = TRY(CoreMlEncoder::load(folder));

  auto predictor = TRY(open_onnx_session(folder, "pred.onnx"));
  auto joint = TRY(open_onnx_session(folder, "joint.onnx"));

  auto meta_text = TRY(read_model_file(folder, "meta.json"));
  auto meta = TRY(read_meta(meta_text));

  auto vocab_text = TRY(read_model_file(folder, "vocab.json"));
  auto vocabulary = TRY(read_vocabulary(vocab_text));

  auto sessions =
      std::make_unique<DecoderSessions>(DecoderSessions{std::move(predictor), std::move(joint)});
  // The constructor is private, which std::make_unique cannot reach, so the object is made with
  // new and owned at once.
  return std::unique_ptr<SpeechModel>(
      new SpeechModel(std::make_unique<MelFrontEnd>(std::move(front_end)),
                      std::make_unique<CoreMlEncoder>(std::move(encoder)), std::move(sessions),
                      std::move(meta), std::move(vocabulary)));
}

Result<std::string> SpeechModel::transcribe(std::span<const float> samples) {
  std::string text;
  // Chunks follow each other without overlap and the last may be short: 150000 samples give 64000,
  // 64000 and 22000. Empty input skips the loop and gives an empty string.
  for (std::size_t start = 0; start < samples.size(); start += kChunkSamples) {
    const std::span<const float> chunk =
        samples.subspan(start, std::min(kChunkSamples, samples.size() - start));
    MelFeatures features;
    try {
      features = front_end_->features(chunk);
    } catch (const std::bad_alloc&) {
      return features_too_large();
    } catch (const std::length_error&) {
      return features_too_large();
    }
    if (features.frames == 0) continue;
    auto frames = TRY(encoder_->encode(features.values, features.bands, features.frames));
    auto tokens = decode_frames(*sessions_, meta_, frames.values, frames.dim, frames.valid_frames);
    // An error in a later chunk also drops the text already gathered.
    if (!tokens) return tokens.error();
    const std::string chunk_text = detokenise(*tokens, vocabulary_);
    // Skipped before the separator is added, so a chunk without words leaves no double space.
    if (chunk_text.empty()) continue;
    if (!text.empty()) text += ' ';
    text += chunk_text;
  }
  return text;
}

}  // namespace vellora
