// Computes the features of one chunk for the numpy cross-check.
//
//   mel_features_dump <settings.txt> <samples.f32> <features.out>
//
// settings.txt: line 1 "n_fft win_length hop_length preemph log_guard std_eps
// n_mels", line 2 the window values, then one line of weights per filter-bank
// row. samples.f32: raw little-endian 32-bit floats. features.out: the frame
// count as a little-endian unsigned 64-bit integer, then the matrix as raw
// 32-bit floats, row-major.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "mel/mel_front_end.h"

namespace {

std::vector<double> parse_numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> values;
  double value = 0.0;
  while (in >> value) values.push_back(value);
  return values;
}

bool read_settings(const char* path, vellora::MelConfig& config) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream head(line);
  head >> config.n_fft >> config.win_length >> config.hop_length >> config.preemph >>
      config.log_guard >> config.std_eps >> config.n_mels;
  if (!head) return false;
  if (!std::getline(in, line)) return false;
  config.window = parse_numbers(line);
  while (std::getline(in, line)) config.fb.push_back(parse_numbers(line));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s settings.txt samples.f32 features.out\n", argv[0]);
    return 2;
  }
  vellora::MelConfig config;
  if (!read_settings(argv[1], config)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::ifstream samples_file(argv[2], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(samples_file)), {});
  std::vector<float> samples(bytes.size() / sizeof(float));
  bytes.copy(reinterpret_cast<char*>(samples.data()), samples.size() * sizeof(float));

  vellora::Result<vellora::MelFrontEnd> front = vellora::MelFrontEnd::create(std::move(config));
  if (!front) {
    std::fprintf(stderr, "%s\n", front.error().detail().c_str());
    return 1;
  }
  const vellora::MelFeatures features = front->features(samples);
  std::ofstream out(argv[3], std::ios::binary);
  const std::uint64_t frames = features.frames;
  out.write(reinterpret_cast<const char*>(&frames), sizeof frames);
  out.write(reinterpret_cast<const char*>(features.values.data()),
            static_cast<std::streamsize>(features.values.size() * sizeof(float)));
  return out ? 0 : 1;
}
