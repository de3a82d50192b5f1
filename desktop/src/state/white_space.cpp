#include "state/white_space.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace vellora {
namespace {

constexpr char32_t kNotACharacter = 0xFFFFFFFF;

void append_utf8(char32_t code, unsigned char* out) {
  if (code < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
  } else {
    out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
  }
}

// The first UTF-8 bytes of the non-ASCII White_Space characters, taken from
// ICU's own set once.
struct LeadBytes {
  std::array<bool, 256> is_lead{};
  // The same bytes, repeated to fill four places, when there are at most
  // four of them (`few`), so that a chunk is compared with all at once.
  std::array<unsigned char, 4> few_list{};
  bool few = false;

  void finish() {
    size_t count = 0;
    for (size_t b = 0x80; b < is_lead.size(); ++b) {
      if (!is_lead[b]) continue;
      if (count == few_list.size()) return;
      few_list[count++] = static_cast<unsigned char>(b);
    }
    if (count == 0) {
      few_list.fill(0x80);  // no sequence starts with a continuation byte
    } else {
      for (size_t i = count; i < few_list.size(); ++i) few_list[i] = few_list[i - count];
    }
    few = true;
  }
};

const LeadBytes& white_space_lead_bytes() {
  static const LeadBytes leads = [] {
    LeadBytes made;
    UErrorCode status = U_ZERO_ERROR;
    const USet* set = u_getBinaryPropertySet(UCHAR_WHITE_SPACE, &status);
    if (U_FAILURE(status) || set == nullptr) {
      // Without the set every non-ASCII lead byte is asked about.
      for (int lead = 0xC2; lead <= 0xF4; ++lead) made.is_lead[lead] = true;
      made.finish();
      return made;
    }
    for (int32_t item = 0; item < uset_getItemCount(set); ++item) {
      UChar32 start = 0;
      UChar32 end = 0;
      if (uset_getItem(set, item, &start, &end, nullptr, 0, &status) != 0) continue;
      for (UChar32 c = std::max<UChar32>(start, 0x80); c <= end; ++c) {
        unsigned char lead = 0;
        append_utf8(static_cast<char32_t>(c), &lead);
        made.is_lead[lead] = true;
      }
    }
    made.finish();
    return made;
  }();
  return leads;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The start of the last character before `end`.
size_t previous_char_start(std::string_view text, size_t end) {
  size_t start = end - 1;
  const size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  // Only a well-formed sequence that ends exactly at `end` counts as one character.
  if (decode_utf8_at(text, start).length == end - start) return start;
  return end - 1;
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  if (c == kNotACharacter) return false;
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

Utf8Char decode_utf8_at(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t code;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {kNotACharacter, 1};
  }
  if (at + length > text.size()) return {kNotACharacter, 1};
  for (size_t k = 1; k < length; ++k) {
    if (!is_continuation(byte(k))) return {kNotACharacter, 1};
    code = (code << 6) | (byte(k) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {kNotACharacter, 1};
  return {code, length};
}

std::string_view trim_white_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = previous_char_start(text, end);
    if (!is_white_space(decode_utf8_at(text, start).code)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8_at(text, begin);
    if (!is_white_space(c.code)) break;
    begin += c.length;
  }
  return trim_white_space_end(text.substr(begin));
}

#if defined(__SSE2__)
constexpr auto kBitCount = [] {
  std::array<uint8_t, 256> counts{};
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint8_t>(std::popcount(i));
  return counts;
}();
#endif

uint32_t count_words(std::string_view text) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  // Eight bytes are classified at once, one flag per byte in its high bit.
  // Bytes that cannot start a non-ASCII whitespace character are not
  // whitespace, whether they start, continue or break a sequence; a chunk
  // holding a byte that can is classified character by character.
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const auto& candidates = white_space_lead_bytes();
  uint64_t words = 0;
  uint64_t in_word = 0;  // 1 when the previous character was not whitespace
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  while (at < text.size()) {
#if defined(__SSE2__)
    // Sixteen bytes at once where the processor has the vector unit every
    // x86-64 has, one bit per byte in the masks: the bytes before the first
    // one that can start a non-ASCII whitespace character, then that
    // character on its own.
    if (candidates.few && at + 16 <= text.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      __m128i lead = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(candidates.few_list[0])));
      for (size_t i = 1; i < candidates.few_list.size(); ++i) {
        lead = _mm_or_si128(
            lead, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(candidates.few_list[i]))));
      }
      const auto leads = static_cast<uint32_t>(_mm_movemask_epi8(lead));
      const int plain = leads == 0 ? 16 : std::countr_zero(leads);
      if (plain > 0) {
        const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
        const __m128i from_tab = _mm_sub_epi8(v, _mm_set1_epi8(0x09));
        // Tab to carriage return: (byte - 9) is at most 4 as an unsigned byte.
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8(4)), from_tab);
        const auto white = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(space, controls)));
        const uint32_t word = ~white & ((1u << plain) - 1);
        const uint32_t starts = word & ~((word << 1) | static_cast<uint32_t>(in_word));
        words += kBitCount[starts & 0xFF] + kBitCount[starts >> 8];
        in_word = (word >> (plain - 1)) & 1;
        at += static_cast<size_t>(plain);
      }
      if (leads == 0) continue;
      const Utf8Char c = decode_utf8_at(text, at);
      const bool white = is_white_space(c.code);
      if (!white && in_word == 0) ++words;
      in_word = white ? 0 : 1;
      at += c.length;
      continue;
    }
#endif
    uint64_t chunk;
    if (at + sizeof chunk <= text.size()) {
      std::memcpy(&chunk, bytes + at, sizeof chunk);
      // Bytes of the form 11xxxxxx start a sequence; look those up.
      uint64_t leads = chunk & (chunk << 1) & kHigh;
      bool candidate = false;
      while (leads != 0 && !candidate) {
        const int bit = std::countr_zero(leads);
        candidate = candidates.is_lead[(chunk >> (bit - 7)) & 0xFF];
        leads &= leads - 1;
      }
      if (!candidate) {
        // Masked to seven bits, no sum below carries into the next byte.
        const uint64_t low = chunk & kLow;
        const uint64_t not_space =
            (((low ^ (kOnes * 0x20)) + kLow) | (low ^ (kOnes * 0x20))) & kHigh;
        const uint64_t at_least_tab = (low + kOnes * (0x80 - 0x09)) & kHigh;
        const uint64_t above_cr = (low + kOnes * (0x80 - 0x0E)) & kHigh;
        const uint64_t white =
            ((~not_space & kHigh) | (at_least_tab & ~above_cr)) & ~(chunk & kHigh);
        const uint64_t word = ~white & kHigh;
        const uint64_t starts = word & ~((word << 8) | (in_word << 7));
        // Sum of the eight one-bit flags, gathered in the top byte.
        words += ((starts >> 7) * kOnes) >> 56;
        in_word = word >> 63;
        at += sizeof chunk;
        continue;
      }
    }
    bool white;
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
      white = lead == ' ' || (lead >= 0x09 && lead <= 0x0D);
      ++at;
    } else if (candidates.is_lead[lead]) {
      const Utf8Char c = decode_utf8_at(text, at);
      white = is_white_space(c.code);
      at += c.length;
    } else {
      white = false;
      ++at;
    }
    if (!white && in_word == 0) ++words;
    in_word = white ? 0 : 1;
  }
  constexpr uint64_t kCap = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(words < kCap ? words : kCap);
}

size_t count_chars(std::string_view text) {
  size_t chars = 0;
  for (size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) ++chars;
  return chars;
}

}  // namespace vellora
