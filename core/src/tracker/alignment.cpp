/*
 * Finds the script word that the latest heard words have reached, by local alignment of the two
 * word sequences. predicted_word extrapolates the position from the speaking speed,
 * alignment_window limits the search around it, best_match scores the heard words against that
 * window, and acceptance_threshold gives a bar that rises with the size of the jump.
 * AlignmentScript computes word lengths and sound keys once, so that repeated searches can share
 * them.
 */
#include "tracker/alignment.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tracker/utf8_text.h"
#include "tracker/word_similarity.h"

namespace vellora {
namespace {

constexpr float kMaxElapsed = 4.0f;        // seconds of prediction at most
constexpr std::size_t kWordsBehind = 12;   // window columns before `current`
constexpr std::size_t kWordsAhead = 80;    // window columns past the prediction
constexpr std::size_t kCandidateRows = 3;  // the newest heard words that may match
constexpr float kDistanceCost = 0.03f;     // per word away from the prediction
constexpr float kGoodMatch = 0.75f;
constexpr float kNeutralMatch = 0.5f;
constexpr float kGap = 1.0f;

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // The loop never advances i itself; it relies on decode_next to move it past each character.
  for (std::size_t i = 0; i < text.size(); ++count) utf8::decode_next(text, i);
  return count;
}

// True when two words' lengths alone keep their edit similarity below 0.4:
// then word_similarity is that edit similarity, under 0.5, whatever the
// letters, and the pair scores as a mismatch without being compared.
bool lengths_rule_out(std::size_t a, std::size_t b) {
  const std::size_t longest = std::max(a, b);
  const std::size_t difference = longest - std::min(a, b);
  // Lengths 3 and 8 give 1 - 5/8 = 0.375 and are ruled out; 3 and 7 give about 0.43 and are
  // compared. Two empty words give NaN, which fails the test, so they are compared too.
  return 1.0f - static_cast<float>(difference) / static_cast<float>(longest) < 0.4f;
}

// An exact match earns 2.0 and one at 0.75 earns 1.5; a doubtful pair at 0.6 neither gains nor
// loses, and anything below 0.5 costs 1.
float match_score(float similarity) {
  if (similarity >= kGoodMatch) return 2.0f * similarity;
  if (similarity >= kNeutralMatch) return 0.0f;
  return -1.0f;
}

}  // namespace

// At speed 2.5, one second after the last move predicts 3 words ahead, and ten seconds count as
// four, giving 10. The result may equal word_count, one past the last word.
std::size_t predicted_word(std::size_t current, std::size_t word_count,
                           std::optional<float> last_move_time, float speed, float now) {
  if (!last_move_time) return current;
  float elapsed = now - *last_move_time;
  if (elapsed < 0.0f) elapsed = 0.0f;
  if (elapsed > kMaxElapsed) elapsed = kMaxElapsed;
  const float ahead = std::round(speed * elapsed);  // halves away from zero
  const auto step = ahead > 0.0f ? static_cast<std::size_t>(ahead) : 0;
  return std::min(current + step, word_count);
}

AlignmentWindow alignment_window(std::size_t current, std::size_t predicted,
                                 std::size_t word_count) {
  const std::size_t lo = current < kWordsBehind ? 0 : current - kWordsBehind;
  const std::size_t hi = std::min(predicted + kWordsAhead, word_count);
  // Keeps hi from falling below lo when current lies far past the script's end; best_match
  // subtracts the two as unsigned values.
  return {lo, std::max(lo, hi)};
}

AlignmentScript::AlignmentScript(std::vector<ScriptWord> words) : words_(std::move(words)) {
  lengths_.reserve(words_.size());
  key_ends_.reserve(words_.size());
  for (const ScriptWord& word : words_) {
    lengths_.push_back(static_cast<std::uint32_t>(character_count(word.text)));
    // All keys share one string: a word's key runs from the previous word's end offset to its own.
    // The qualifier is needed because the member sound_key hides the free function.
    keys_ += vellora::sound_key(word.text);
    key_ends_.push_back(keys_.size());
  }
}

// Fills a table in which each cell holds the best score of an alignment ending at that heard word
// and script word, then picks a cell from the newest rows. The window must lie within the script,
// as alignment_window ensures for its word_count.
std::optional<AlignmentMatch> best_match(std::span<const std::string> heard,
                                         const AlignmentScript& script, AlignmentWindow window,
                                         std::size_t current, std::size_t predicted,
                                         AlignmentBuffers& buffers) {
  const std::size_t rows = heard.size();
  const std::size_t columns = window.hi - window.lo;
  if (rows == 0 || columns == 0) return std::nullopt;
  const std::vector<ScriptWord>& words = script.words();

  // similarity[r * columns + k]: heard word r against script word lo + k;
  // every cell is written below.
  std::vector<float>& similarity = buffers.similarity;
  similarity.resize(rows * columns);
  // table[r * (columns + 1) + c]: a row of zeros first, a zero at each row's head.
  const std::size_t stride = columns + 1;
  std::vector<float>& table = buffers.table;
  table.resize((rows + 1) * stride);
  std::fill_n(table.begin(), stride, 0.0f);
  // Heard words' sound keys are needed for a few pairs only; each is made once.
  std::vector<std::string>& heard_keys = buffers.heard_keys;
  std::vector<bool>& heard_key_made = buffers.heard_key_made;
  heard_keys.resize(rows);
  // The buffers may still hold keys from an earlier call; clearing the flags forces each to be
  // made again before use.
  heard_key_made.assign(rows, false);
  for (std::size_t r = 0; r < rows; ++r) {
    const float* above = &table[r * stride];
    float* row = &table[(r + 1) * stride];
    row[0] = 0.0f;
    auto heard_key = [&]() -> std::string_view {
      if (!heard_key_made[r]) heard_keys[r] = sound_key(heard[r]);
      heard_key_made[r] = true;
      return heard_keys[r];
    };
    const std::size_t heard_length = character_count(heard[r]);
    // Prepared once per heard word and reused for every script word in the window.
    const EditPattern heard_pattern(heard[r]);
    for (std::size_t k = 0; k < columns; ++k) {
      const std::size_t word = window.lo + k;
      const std::string& text = words[word].text;
      const float sim = lengths_rule_out(heard_length, script.length(word))
                            ? 0.0f  // a mismatch, below every threshold
                            : word_similarity_from(
                                  heard[r], text, [&] { return heard_pattern.similarity_to(text); },
                                  heard_key, [&] { return script.sound_key(word); });
      similarity[r * columns + k] = sim;
      const float s = match_score(sim);
      // The choices are to pair the two words, skip the heard word, skip the script word, or start
      // afresh at 0. Two exact matches in a row reach 4; with one script word skipped between them
      // they reach 2 - 1 + 2 = 3.
      row[k + 1] = std::max({above[k] + s, above[k + 1] - kGap, row[k] - kGap, 0.0f});
    }
  }

  std::optional<AlignmentMatch> best;
  const auto predicted_column = static_cast<long long>(predicted - window.lo);
  for (std::size_t j = 0; j < kCandidateRows && j < rows; ++j) {
    const std::size_t r = rows - 1 - j;
    const float* row = &table[(r + 1) * stride];
    for (std::size_t k = 0; k < columns; ++k) {
      const std::size_t word = window.lo + k;
      if (!(row[k + 1] > 0.0f)) continue;
      // Only the newest heard word may match behind current; older ones were spoken earlier and
      // could pull the position back.
      if (j != 0 && word < current) continue;
      if (!(similarity[r * columns + k] >= kGoodMatch)) continue;
      const auto distance = std::llabs(static_cast<long long>(k) - predicted_column);
      // A cell of 4.0 in the second newest row, ten words from the prediction, scores 4 - 1 - 0.3
      // = 2.7.
      const float score =
          row[k + 1] - static_cast<float>(j) - kDistanceCost * static_cast<float>(distance);
      // The strict comparison settles ties for the newer heard word, then for the earlier script
      // word.
      if (!best || score > best->score) best = AlignmentMatch{word, score};
    }
  }
  return best;
}

// Copies the words and rebuilds lengths, keys and buffers on each call; repeated searches over one
// script are cheaper through the other overload.
std::optional<AlignmentMatch> best_match(std::span<const std::string> heard,
                                         std::span<const ScriptWord> words, AlignmentWindow window,
                                         std::size_t current, std::size_t predicted) {
  const AlignmentScript script(std::vector<ScriptWord>(words.begin(), words.end()));
  AlignmentBuffers buffers;
  return best_match(heard, script, window, current, predicted, buffers);
}

float acceptance_threshold(std::size_t matched, std::size_t current, std::size_t predicted) {
  const std::size_t target = matched + 1;
  // One exact match scores 2.0 at the prediction and still clears this bar three words away, at
  // 1.91.
  if (matched == current) return 1.9f;
  if (target > current) {
    const std::size_t beyond = target > predicted ? target - predicted : 0;
    // A lone exact word cannot reach 3.5, so a forward jump needs support from its neighbours. The
    // bar stays there up to two words beyond the prediction, then gains 1 per doubling: 8 beyond
    // gives 5.5.
    return 3.5f + std::log2(std::max(static_cast<float>(beyond) / 2.0f, 1.0f));
  }
  // Here matched is below current, so target is at most current and the subtraction cannot wrap.
  // Going back starts at 5.5; a target 8 words behind needs 7.5.
  return 5.5f + std::log2(std::max(static_cast<float>(current - target) / 2.0f, 1.0f));
}

}  // namespace vellora
