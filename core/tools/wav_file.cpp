/*
 * Loads a whole WAV file into memory and walks its RIFF chunks until the first data chunk, which
 * it turns into float samples of the first channel. The fmt chunk must come before the data,
 * because it decides how the samples are read. Failures come back as sentences that contain the
 * path.
 */
#include "wav_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vellora::tools {
namespace {

// Little-endian: 80 3E 00 00 gives 0x3E80, 16000. The cast to uint8_t keeps a negative char from
// spreading its sign bits. The caller must make sure that four bytes exist.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

Result<WavAudio, std::string> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return std::string(path + " is not a WAV file");
  }
  std::uint16_t format = 0, bits = 0;
  WavAudio audio;
  bool have_format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = u32_at(bytes, at + 4);
    const std::size_t body = at + 8;
    // The loop condition guarantees that body is within the file, so this subtraction cannot wrap.
    if (size > bytes.size() - body) return std::string(path + " is cut short");
    if (id == "fmt " && size >= 16) {
      format = u16_at(bytes, body);
      audio.channels = u16_at(bytes, body + 2);
      audio.sample_rate = u32_at(bytes, body + 4);
      bits = u16_at(bytes, body + 14);
      // The extensible form holds the real format tag at offset 24, so 26 bytes are needed; a
      // shorter chunk keeps 0xFFFE and is refused at the data.
      if (format == kFormatExtensible && size >= 26) format = u16_at(bytes, body + 24);
      have_format = true;
    } else if (id == "data") {
      // Zero channels would make frame_bytes zero and the division below invalid.
      if (!have_format || audio.channels == 0) return std::string(path + " has no format");
      const bool pcm16 = format == kFormatPcm && bits == 16;
      const bool float32 = format == kFormatFloat && bits == 32;
      if (!pcm16 && !float32) return std::string(path + ": only 16-bit PCM or 32-bit float");
      const std::size_t frame_bytes = static_cast<std::size_t>(bits / 8) * audio.channels;
      // An incomplete last frame is dropped: 7 bytes of 16-bit stereo give one frame.
      const std::size_t frames = size / frame_bytes;
      audio.samples.reserve(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t p = body + i * frame_bytes;
        if (pcm16) {
          // -32768 becomes -1.0 and 32767 just under 1.0.
          audio.samples.push_back(static_cast<std::int16_t>(u16_at(bytes, p)) / 32768.0f);
        } else {
          const std::uint32_t raw = u32_at(bytes, p);
          float value;
          std::memcpy(&value, &raw, sizeof value);
          audio.samples.push_back(value);
        }
      }
      return audio;
    }
    // Chunks are padded to even length: after a 5-byte body the next header starts 6 bytes on.
    at = body + size + (size & 1);
  }
  return std::string(path + " has no audio data");
}

}  // namespace vellora::tools
