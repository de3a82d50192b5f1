/*
 * Turns UTF-8 text into comparable lower-case words, with ICU supplying character classes and case
 * mapping. The script is cut in one forward pass that also counts UTF-16 offsets, while a
 * transcript is walked backward through a cursor that remembers where it stopped. Both paths cut
 * at the same separators and put their fragments through normalise_word, so script and heard words
 * can be compared as plain strings. A fragment of which nothing is kept yields no word on either
 * path.
 */
#include "tracker/script_words.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <limits>

#include "tracker/utf8_text.h"

namespace vellora {
namespace {

constexpr char32_t kApostrophe = 0x0027;
constexpr char32_t kRightSingleQuote = 0x2019;

bool is_dash_or_slash(char32_t c) {
  switch (c) {
    case 0x002D:  // HYPHEN-MINUS
    case 0x002F:  // SOLIDUS
    case 0x2010:  // HYPHEN
    case 0x2011:  // NON-BREAKING HYPHEN
    case 0x2013:  // EN DASH
    case 0x2014:  // EM DASH
      return true;
    default: return false;
  }
}

// Apostrophes pass wherever they stand, because only normalise_word, with the whole word in hand,
// can tell outer ones from inner ones.
bool is_kept(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == kApostrophe;
  }
  if (c == kRightSingleQuote) return true;
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  // Digits are not alphabetic, so numbers are asked for by category; this also keeps signs such as
  // U+00B2, superscript two.
  const auto category = u_charType(code);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// The full lower-case mapping of one character on its own: no neighbours are
// looked at, so no context rule (final sigma) applies, and the root locale
// brings no language rules.
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return;
  }
  // Both apostrophes become the straight one, so the two spellings of don't compare equal and
  // trimming has one character to look for.
  if (c == kRightSingleQuote) {
    out += '\'';
    return;
  }
  std::array<UChar, 2> source{};
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source.data(), source_length, static_cast<UChar32>(c));
  std::array<UChar, 8> lower{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()),
                                            source.data(), source_length, "", &status);
  // A character that cannot be mapped is kept as it is rather than lost. A result that exactly
  // fills the buffer raises only a warning, which U_FAILURE does not count.
  if (U_FAILURE(status) || lower_length > static_cast<int32_t>(lower.size())) {
    utf8::append(out, c);
    return;
  }
  for (int32_t i = 0; i < lower_length;) {
    UChar32 mapped = 0;
    U16_NEXT_UNSAFE(lower.data(), i, mapped);
    utf8::append(out, static_cast<char32_t>(mapped));
  }
}

// Expects a lowered and trimmed word and matches it whole, so "doctors" stays as it is. The result
// views either a literal or the argument's own storage.
std::string_view fold_title(std::string_view word) {
  if (word == "mister") return "mr";
  if (word == "missus" || word == "missis") return "mrs";
  if (word == "doctor") return "dr";
  return word;
}

}  // namespace

bool is_word_separator(char32_t c) {
  // This ASCII shortcut has to agree with is_dash_or_slash, which also lists - and /.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == '-' || c == '/';
  return is_dash_or_slash(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string normalise_word(std::string_view fragment) {
  std::string lowered;
  lowered.reserve(fragment.size());
  for (std::size_t i = 0; i < fragment.size();) {
    const char32_t c = utf8::decode_next(fragment, i);
    if (is_kept(c)) append_lower(lowered, c);
  }
  // A fragment of nothing but apostrophes, or with nothing kept, ends here as an empty word;
  // otherwise only the outer ones go, so 'Doctor!' becomes doctor and then dr.
  const auto first = lowered.find_first_not_of('\'');
  if (first == std::string::npos) return {};
  const auto last = lowered.find_last_not_of('\'');
  std::string_view trimmed = std::string_view(lowered).substr(first, last - first + 1);
  return std::string(fold_title(trimmed));
}

// For "Hi, well-known" this gives hi at 0, well at 4 and known at 9: the comma belongs to the
// first fragment, and the hyphen counts towards the offsets.
std::vector<ScriptWord> split_script_words(std::string_view script) {
  std::vector<ScriptWord> words;
  std::uint32_t offset = 0;  // UTF-16 code units before the current character
  std::size_t fragment_begin = 0;
  std::uint32_t fragment_start = 0;
  bool in_fragment = false;

  // Does nothing when no fragment is open, so runs of separators need no special handling.
  auto close_fragment = [&](std::size_t end) {
    if (!in_fragment) return;
    in_fragment = false;
    std::string text = normalise_word(script.substr(fragment_begin, end - fragment_begin));
    if (!text.empty()) words.push_back({std::move(text), fragment_start});
  };

  for (std::size_t i = 0; i < script.size();) {
    const std::size_t begin = i;
    const char32_t c = utf8::decode_next(script, i);
    if (is_word_separator(c)) {
      close_fragment(begin);
    } else if (!in_fragment) {
      in_fragment = true;
      fragment_begin = begin;
      fragment_start = offset;
    }
    // Added after the fragment's start was recorded, so that start excludes its own first
    // character. The limit is tested by subtraction because the sum itself could wrap.
    const std::uint32_t step = utf16_length(c);
    offset = offset > std::numeric_limits<std::uint32_t>::max() - step
                 ? std::numeric_limits<std::uint32_t>::max()
                 : offset + step;
  }
  // A script need not end in a separator, so the last fragment is closed here.
  close_fragment(script.size());
  return words;
}

std::optional<std::string> next_heard_word(HeardWordCursor& cursor) {
  // Cutting at every separator from the end yields the same fragments, in the
  // same order, as cutting at white space first and then at dashes.
  std::string_view& unread = cursor.unread_;
  while (cursor.remaining_ > 0 && !unread.empty()) {
    std::size_t end = unread.size();
    // Skip the separators after the last fragment.
    while (end > 0) {
      // Decoding moves a copy of the index, so the character that stops the walk is not consumed.
      std::size_t before = end;
      if (!is_word_separator(utf8::decode_prev(unread, before))) break;
      end = before;
    }
    std::size_t begin = end;
    while (begin > 0) {
      std::size_t before = begin;
      if (is_word_separator(utf8::decode_prev(unread, before))) break;
      begin = before;
    }
    const std::string_view fragment = unread.substr(begin, end - begin);
    // Cut off before normalising, so a fragment that yields no word is still used up and the loop
    // moves on.
    unread = unread.substr(0, begin);
    if (fragment.empty()) break;
    std::string word = normalise_word(fragment);
    if (!word.empty()) {
      // Only words that survive normalising count against the limit.
      --cursor.remaining_;
      return word;
    }
  }
  return std::nullopt;
}

std::vector<std::string> last_heard_words(std::string_view transcript, std::size_t count) {
  std::vector<std::string> words;
  HeardWordCursor cursor(transcript, count);
  while (auto word = next_heard_word(cursor)) words.push_back(std::move(*word));
  std::reverse(words.begin(), words.end());
  return words;
}

}  // namespace vellora
