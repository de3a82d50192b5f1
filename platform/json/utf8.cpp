#include "platform/json/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vellora::json {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid. On an
// invalid sequence, `bad` is set to the length of its maximal subpart.
size_t sequence_length(std::string_view s, size_t i, size_t& bad) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const uint8_t b = byte(i + k);
    const uint8_t min = k == 1 ? lo : 0x80;
    const uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    bad = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  for (size_t i = 0; i < bytes.size();) {
    // Stored texts are mostly ASCII: skip it eight bytes at a time.
    uint64_t chunk;
    if (i + sizeof chunk <= bytes.size()) {
      std::memcpy(&chunk, bytes.data() + i, sizeof chunk);
      const uint64_t high = chunk & 0x8080808080808080ULL;
      if (high == 0) {
        i += sizeof chunk;
        continue;
      }
      // Step over the ASCII bytes before the first one that is not.
      i += static_cast<size_t>(std::countr_zero(high)) / 8;
    }
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    // Two-byte sequences (Latin letters with marks) are the common case.
    if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < bytes.size() &&
        (static_cast<uint8_t>(bytes[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    size_t bad;
    const size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t bad;
    const size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace vellora::json
