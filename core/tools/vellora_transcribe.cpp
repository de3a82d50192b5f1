// Transcribes a 16 kHz mono WAV file with a speech-model folder.
//
//   vellora_transcribe MODEL_DIR AUDIO.wav
//   vellora_transcribe --features MODEL_DIR AUDIO.wav   also prints the first
//                                                       chunk's feature matrix
//
// The text goes to standard output; errors go to standard error with exit
// status 1 (2 for a wrong command line).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "asr/speech_model.h"
#include "base/app_error.h"
#include "mel/mel_front_end.h"
#include "wav_file.h"

namespace {

constexpr unsigned kSampleRate = 16000;
constexpr std::size_t kChunkSamples = 64000;

int usage() {
  std::fprintf(stderr, "usage: vellora_transcribe [--features] MODEL_DIR AUDIO.wav\n");
  return 2;
}

// One row per mel band, the F + 1 columns separated by tabs.
void print_features(const vellora::MelFrontEnd& front_end, std::span<const float> samples) {
  const auto chunk = samples.first(std::min(samples.size(), kChunkSamples));
  const vellora::MelFeatures features = front_end.features(chunk);
  std::printf("# features: %zu bands x %zu columns (%zu frames)\n", features.bands,
              features.columns(), features.frames);
  for (std::size_t band = 0; band < features.bands; ++band) {
    for (std::size_t column = 0; column < features.columns(); ++column) {
      std::printf(column == 0 ? "%.9g" : "\t%.9g", features.at(band, column));
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool show_features = false;
  int at = 1;
  if (at < argc && std::string_view(argv[at]) == "--features") {
    show_features = true;
    ++at;
  }
  if (argc - at != 2) return usage();
  const std::string model_dir = argv[at];
  const std::string wav_path = argv[at + 1];

  auto audio = vellora::tools::read_wav(wav_path);
  if (!audio) {
    std::fprintf(stderr, "vellora_transcribe: %s\n", audio.error().c_str());
    return 1;
  }
  if (audio->sample_rate != kSampleRate || audio->channels != 1) {
    std::fprintf(stderr, "vellora_transcribe: %s is %u Hz with %u channels, not 16000 Hz mono\n",
                 wav_path.c_str(), audio->sample_rate, audio->channels);
    return 1;
  }

  auto model = vellora::SpeechModel::load(model_dir);
  if (!model) {
    std::fprintf(stderr, "vellora_transcribe: %s\n",
                 vellora::debug_app_error(model.error()).c_str());
    return 1;
  }
  if (show_features) print_features((*model)->front_end(), audio->samples);

  auto text = (*model)->transcribe(audio->samples);
  if (!text) {
    std::fprintf(stderr, "vellora_transcribe: %s\n",
                 vellora::debug_app_error(text.error()).c_str());
    return 1;
  }
  std::printf("%s\n", text->c_str());
  return 0;
}
