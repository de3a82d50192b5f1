/*
 * Scores how alike two words are, by spelling and by a rough sound key. Spelling similarity is one
 * minus the edit distance over the longer length; ASCII words take a bit-parallel route when the
 * shorter fits in 64 bits, and other pairs use a row-by-row table. EditPattern prepares one text
 * for repeated comparisons and falls back to edit_similarity where its table cannot serve.
 * word_similarity passes the spelling score and both sound keys to word_similarity_from as
 * callables.
 */
#include "tracker/word_similarity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tracker/utf8_text.h"

namespace vellora {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Makes one element per character, so an accented letter counts as one edit rather than one per
// byte. The byte count is an upper bound for the reserve.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += utf8::decode_next(text, i);
  return out;
}

// Levenshtein distance with two rows of counters; short words keep them on
// the stack.
template <typename Char>
std::uint32_t edit_distance(std::span<const Char> a, std::span<const Char> b) {
  constexpr std::size_t kStackColumns = 64;
  const std::size_t columns = b.size() + 1;
  std::array<std::uint32_t, 2 * kStackColumns> stack_rows;
  std::vector<std::uint32_t> heap_rows;
  std::uint32_t* previous = stack_rows.data();
  // Up to 63 characters of b fit the stack rows; beyond that one heap block holds both rows end to
  // end.
  if (columns > kStackColumns) {
    heap_rows.resize(2 * columns);
    previous = heap_rows.data();
  }
  std::uint32_t* current = previous + columns;
  // previous[j] is the distance from the first i characters of a to the first j of b; with i at 0
  // that takes j insertions.
  for (std::size_t j = 0; j < columns; ++j) previous[j] = static_cast<std::uint32_t>(j);
  for (std::size_t i = 0; i < a.size(); ++i) {
    current[0] = static_cast<std::uint32_t>(i + 1);
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::uint32_t substitute = previous[j] + (a[i] == b[j] ? 0 : 1);
      const std::uint32_t remove = previous[j + 1] + 1;
      const std::uint32_t insert = current[j] + 1;
      current[j + 1] = std::min({substitute, remove, insert});
    }
    // The finished row becomes previous, which is why the result is read from there; an empty a
    // leaves the initial row and gives b's length.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// Levenshtein distance between an ASCII text `a` of m characters (1 to 64)
// and an ASCII text b, one column per character of b with 64-bit vectors
// (Hyyrö's form of Myers's bit-parallel algorithm): the same number the rows
// give, faster. positions_of(c) has bit i set where a[i] is c.
template <typename PositionsOf>
std::uint32_t bit_parallel_distance(std::size_t m, std::string_view b, PositionsOf&& positions_of) {
  // Marks the bottom row of the column. An m of 0 would make this shift invalid, so callers deal
  // with empty patterns first.
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  // pv and mv mark the rows where the distance rises or falls by one from the row above. The
  // column before any of b is 0, 1, up to m, hence all rises and a score of m.
  std::uint64_t pv = ~std::uint64_t{0};
  std::uint64_t mv = 0;
  auto score = static_cast<std::uint32_t>(m);
  for (const char c : b) {
    const std::uint64_t eq = positions_of(c);
    const std::uint64_t xv = eq | mv;
    // The addition's carry runs a match down through consecutive set bits of pv, settling in one
    // step what the row version works out cell by cell.
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    // score follows the bottom cell only, and must read ph and mh before they shift. For "cat"
    // against "cut" it goes 3, 2, 2, 1.
    if (ph & last) {
      ++score;
    } else if (mh & last) {
      --score;
    }
    // The first row grows by one per column: a horizontal +1 enters at the top.
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
  }
  return score;
}

std::uint32_t ascii_edit_distance_bits(std::string_view a, std::string_view b) {
  // Distance is symmetric, so the shorter text can be the pattern; it must be the one that fits in
  // 64 bits.
  if (a.size() > b.size()) std::swap(a, b);
  const std::size_t m = a.size();
  if (m == 0) return static_cast<std::uint32_t>(b.size());
  // Words are short: finding where c occurs in a beats clearing a table.
  return bit_parallel_distance(m, b, [a, m](char c) {
    std::uint64_t eq = 0;
    // The comparison is widened to 64 bits before the shift, since i can reach 63.
    for (std::size_t i = 0; i < m; ++i) eq |= std::uint64_t{a[i] == c} << i;
    return eq;
  });
}

float similarity_from(std::uint32_t distance, std::size_t longest) {
  // Two empty texts count as identical, which also avoids dividing zero by zero. Otherwise a
  // distance of 3 over 7 characters gives about 0.57.
  if (longest == 0) return 1.0f;
  return 1.0f - static_cast<float>(distance) / static_cast<float>(longest);
}

}  // namespace

EditPattern::EditPattern(std::string_view text) : text_(text) {
  bit_parallel_ = is_ascii(text) && !text.empty() && text.size() <= 64;
  if (!bit_parallel_) return;
  for (std::size_t i = 0; i < text.size(); ++i)
    positions_[static_cast<unsigned char>(text[i])] |= std::uint64_t{1} << i;
}

float EditPattern::similarity_to(std::string_view other) const {
  // The ASCII test on other also keeps the table index below 128. Its length is free, because only
  // text_ occupies bits; an empty one scores 0.
  if (!bit_parallel_ || !is_ascii(other)) return edit_similarity(text_, other);
  const std::uint32_t distance = bit_parallel_distance(
      text_.size(), other, [this](char c) { return positions_[static_cast<unsigned char>(c)]; });
  return similarity_from(distance, std::max(text_.size(), other.size()));
}

float edit_similarity(std::string_view a, std::string_view b) {
  const std::size_t longest_bytes = std::max(a.size(), b.size());
  if (is_ascii(a) && is_ascii(b)) {
    if (std::min(a.size(), b.size()) <= 64)
      return similarity_from(ascii_edit_distance_bits(a, b), longest_bytes);
    return similarity_from(edit_distance(std::span<const char>(a.data(), a.size()),
                                         std::span<const char>(b.data(), b.size())),
                           longest_bytes);
  }
  // One non-ASCII text is enough to decode both, so lengths are in characters: "café" against
  // "cafe" is 1 edit in 4, or 0.75.
  const std::u32string wide_a = decode(a);
  const std::u32string wide_b = decode(b);
  return similarity_from(
      edit_distance(std::span<const char32_t>(wide_a), std::span<const char32_t>(wide_b)),
      std::max(wide_a.size(), wide_b.size()));
}

// Vowels, y, h, w and apostrophes count only at the start, and some consonants share a letter:
// "back" and "pack" both give pk, while "apple" gives apl.
std::string sound_key(std::string_view word) {
  std::string key;
  std::string_view last_code;  // the code appended last
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t begin = i;
    const auto byte = static_cast<unsigned char>(word[i]);
    if (byte < 0x80) {
      ++i;
    } else {
      utf8::decode_next(word, i);
    }
    std::string_view code = word.substr(begin, i - begin);
    if (byte < 0x80) {
      switch (byte) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
        case 'y':
        case 'h':
        case 'w':
        case '\'':
          // Skipping leaves last_code alone, so equal codes merge even across a vowel: "baby"
          // gives just p.
          if (begin != 0) continue;
          break;
        case 'b': code = "p"; break;
        case 'c':
        case 'g':
        case 'q': code = "k"; break;
        case 'd': code = "t"; break;
        case 'v': code = "f"; break;
        case 'z': code = "s"; break;
        default: break;
      }
    }
    // last_code views the word or a literal, not key, so it survives key growing.
    if (code == last_code) continue;
    key += code;
    last_code = code;
  }
  return key;
}

float word_similarity(std::string_view a, std::string_view b) {
  // Declared out here because the callables return views into these strings, which must outlive
  // the call below.
  std::string key_a;
  std::string key_b;
  return word_similarity_from(
      a, b, [&] { return edit_similarity(a, b); },
      [&]() -> std::string_view { return key_a = sound_key(a); },
      [&]() -> std::string_view { return key_b = sound_key(b); });
}

}  // namespace vellora
