#include "platform/json/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How many ASCII bytes start at `i`, looking at one block of sixteen (or
// eight) bytes; 0 near the end, where fewer bytes are left.
size_t ascii_run(std::string_view bytes, size_t i) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
#if defined(__SSE2__)
  if (i + 16 <= bytes.size()) {
    const auto high = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))));
    return high == 0 ? 16 : static_cast<size_t>(std::countr_zero(high));
  }
#endif
  uint64_t chunk;
  if (i + sizeof chunk > bytes.size()) return 0;
  std::memcpy(&chunk, bytes.data() + i, sizeof chunk);
  const uint64_t high = chunk & 0x8080808080808080ULL;
  return high == 0 ? sizeof chunk : static_cast<size_t>(std::countr_zero(high)) / 8;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Stored texts are mostly ASCII: step over it a block at a time.
    if (const size_t run = ascii_run(bytes, i); run > 0) {
      i += run;
      continue;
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
