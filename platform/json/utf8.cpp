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

#if defined(__SSE2__)
// Checks the sixteen bytes at `i` at once where every character in them is
// one whose continuation bytes may take any value from 0x80 to 0xBF. Returns
// how many bytes are checked (ending on a character boundary; a character
// running past the block is left to the next step), 0 when the block needs
// the byte-wise check, or -1 when it is not valid UTF-8.
int check_block(std::string_view bytes, size_t i) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
  const auto mask = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  const auto above = [&](int b) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
  const auto below = [&](int b) { return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(b)), v); };
  const auto equal = [&](int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
  // As signed bytes: ASCII is 0..127, continuations 0x80..0xBF the lowest.
  const uint32_t high = mask(v);
  const uint32_t continuation = mask(below(0xC0));
  const uint32_t lead2 = high & mask(_mm_and_si128(above(0xC1), below(0xE0)));
  const uint32_t lead3 = high & mask(_mm_and_si128(above(0xDF), below(0xF0)));
  const uint32_t lead4 = high & mask(_mm_and_si128(above(0xEF), below(0xF5)));
  // These leads limit their second byte further.
  const uint32_t narrow = mask(
      _mm_or_si128(_mm_or_si128(equal(0xE0), equal(0xED)), _mm_or_si128(equal(0xF0), equal(0xF4))));
  if (narrow != 0) return 0;
  // 0xC0, 0xC1 and 0xF5 to 0xFF never occur.
  if ((high & ~(continuation | lead2 | lead3 | lead4)) != 0) return -1;
  const uint32_t leads = lead2 | lead3 | lead4;
  uint32_t checked = 16;
  const auto needed = [&](uint32_t kept) {
    return ((leads & kept) << 1) | (((lead3 | lead4) & kept) << 2) | ((lead4 & kept) << 3);
  };
  uint32_t need = needed(0xFFFF);
  if ((need >> 16) != 0) {
    // The last character runs past the block: stop before its lead.
    checked = 31 - static_cast<uint32_t>(std::countl_zero(leads));
    const uint32_t kept = (1u << checked) - 1;
    need = needed(kept);
    if ((need & ~kept) != 0) return -1;
    return need == (continuation & kept) ? static_cast<int>(checked) : -1;
  }
  return need == continuation ? 16 : -1;
}
#endif

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
#if defined(__SSE2__)
    // Sixteen bytes at a time, without a branch per character, where the
    // text allows; the byte-wise steps below handle the rest.
    if (i + 16 <= bytes.size()) {
      const int checked = check_block(bytes, i);
      if (checked < 0) return false;
      if (checked > 0) {
        i += static_cast<size_t>(checked);
        continue;
      }
    }
#endif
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
