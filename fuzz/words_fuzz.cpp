// Word split and similarity: a transcript's heard words, walked from its end,
// are the words the same text gives as a script; similarity is in [0, 1],
// symmetric, 1 for a word and itself, and the prepared pattern gives the same
// figure as the plain edit similarity.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tracker/script_words.h"
#include "tracker/word_similarity.h"

namespace {

void check_split(std::string_view text) {
  const std::vector<vellora::ScriptWord> script = vellora::split_script_words(text);
  for (size_t i = 0; i < script.size(); ++i) {
    FUZZ_CHECK(!script[i].text.empty());
    FUZZ_CHECK(i == 0 || script[i].start > script[i - 1].start);
  }
  const std::vector<std::string> heard =
      vellora::last_heard_words(text, std::numeric_limits<size_t>::max());
  FUZZ_CHECK(heard.size() == script.size());
  for (size_t i = 0; i < heard.size(); ++i) FUZZ_CHECK(heard[i] == script[i].text);
  const size_t few = script.size() / 2;
  const std::vector<std::string> last = vellora::last_heard_words(text, few);
  FUZZ_CHECK(last.size() == few);
  for (size_t i = 0; i < few; ++i) FUZZ_CHECK(last[i] == script[script.size() - few + i].text);
}

void check_similarity(std::string_view a, std::string_view b) {
  const float edit = vellora::edit_similarity(a, b);
  FUZZ_CHECK(edit >= 0.0f && edit <= 1.0f);
  FUZZ_CHECK(vellora::EditPattern(a).similarity_to(b) == edit);
  FUZZ_CHECK(vellora::edit_similarity(b, a) == edit);
  const float word = vellora::word_similarity(a, b);
  FUZZ_CHECK(word >= 0.0f && word <= 1.0f);
  FUZZ_CHECK(word >= edit);
  FUZZ_CHECK(vellora::word_similarity(b, a) == word);
  FUZZ_CHECK(vellora::word_similarity(a, a) == 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vellora::fuzz::as_text(data, size);
  check_split(text);
  // Two words to compare: the text before and after its first NUL, or the
  // text's own first and last words.
  const size_t cut = text.find('\0');
  if (cut != std::string_view::npos) {
    check_similarity(text.substr(0, cut), text.substr(cut + 1));
  } else {
    const std::vector<vellora::ScriptWord> words = vellora::split_script_words(text);
    if (!words.empty()) check_similarity(words.front().text, words.back().text);
  }
  return 0;
}
