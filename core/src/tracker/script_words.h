// Cutting texts into comparable words: the script once, when a tracker is
// built, and each transcript from its end, for its last few words.
//
// A separator is a White_Space character or one of - / U+2010 U+2011 U+2013
// U+2014; punctuation, symbols and emoji stay in the fragment they touch.
// normalise_word keeps letters, digits and inner apostrophes, lower-cased, and
// folds the spoken forms of three titles onto their abbreviations.
//
// Everything here is a pure function: any thread may call it at any time.
// Texts are UTF-8; an ill-formed byte sequence reads as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

struct ScriptWord {
  std::string text;  // after normalise_word; never empty
  // Where the word's fragment begins: UTF-16 code units of the script before
  // its first character (an opening quotation mark counts, though dropped).
  std::uint32_t start = 0;

  bool operator==(const ScriptWord&) const = default;
};

bool is_word_separator(char32_t c);

// Number of UTF-16 code units of a character: 1 below U+10000, else 2.
inline std::uint32_t utf16_length(char32_t c) {
  return c < 0x10000 ? 1 : 2;
}

// The script's words in order (start strictly increasing). Offsets count up
// to 4,294,967,295 and stay there for longer scripts.
std::vector<ScriptWord> split_script_words(std::string_view script);

// One fragment as a comparable word; empty when nothing of it is kept.
std::string normalise_word(std::string_view fragment);

// The heard words of a transcript, produced from its end so that only the
// fragments that are used get normalised.
class HeardWordCursor {
 public:
  // limit: how many words next_heard_word may still yield.
  HeardWordCursor(std::string_view transcript, std::size_t limit)
      : unread_(transcript), remaining_(limit) {}

 private:
  friend std::optional<std::string> next_heard_word(HeardWordCursor& cursor);

  std::string_view unread_;  // the part of the transcript not walked yet
  std::size_t remaining_;
};

// The next non-empty normalised word counted from the transcript's end, or
// none when the limit is reached or the transcript is used up.
std::optional<std::string> next_heard_word(HeardWordCursor& cursor);

// The last `count` heard words of a transcript, oldest first.
std::vector<std::string> last_heard_words(std::string_view transcript, std::size_t count);

}  // namespace vellora
