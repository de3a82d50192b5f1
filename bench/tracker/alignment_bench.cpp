// One alignment as the tracker runs it after each recognition: 8 heard words
// against the widest window (112 script words). Goal: at most 50 µs, and
// within 1.2 times the floor beside it.
//
//   build/<preset>/bin/bench_alignment --benchmark_filter=Alignment
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tracker/alignment.h"
#include "tracker/script_words.h"
#include "tracker/word_similarity.h"

namespace {

// Both alignment benchmarks split this one passage, take the same window and the same heard words,
// and differ only in the timed loop, so their times can be compared directly. The window runs from
// word 8 (20 - 12) to word 120 (40 + 80), so a shorter text would cut it below 112 words.
const char* const kPassage =
    "When the printing press reached the cities of Europe, the price of a book fell within a "
    "generation from the cost of a farm to the cost of a coat. Printers competed for readers, and "
    "readers learned to expect the same words in every copy: a sermon heard in one town could be "
    "checked against the page in another. Scholars wrote to each other about errors they had "
    "found, and the next edition corrected them, so knowledge began to accumulate instead of "
    "drifting. Governments noticed as well. Pamphlets travelled faster than the officers sent to "
    "suppress them, and a single clever argument, set in type on a Tuesday, could be read aloud in "
    "a hundred taverns by the end of the week. Nobody planned this. The men who built the first "
    "presses wanted to sell indulgences and calendars, and they would have been astonished to "
    "learn what their machines had started.";

std::vector<vellora::ScriptWord> script_words() {
  return vellora::split_script_words(kPassage);
}

// Locked at word 20 and predicted 20 words ahead: 12 behind, 80 past p.
constexpr std::size_t kCurrent = 20;
constexpr std::size_t kPredicted = 40;

// Heard: the eight words after the prediction, two of them misrecognised.
std::vector<std::string> heard_words(const std::vector<vellora::ScriptWord>& words) {
  // Copies script words 40 to 47, so the script needs at least 48 words. The two replacements
  // overwrite in place, which leaves the other six equal to their script words and in step with
  // them.
  std::vector<std::string> heard;
  for (std::size_t i = kPredicted; i < kPredicted + 8; ++i) heard.push_back(words[i].text);
  heard[2] = "sermons";
  heard[5] = "chequed";
  return heard;
}

void BM_Alignment(benchmark::State& state) {
  const vellora::AlignmentScript script(script_words());
  const vellora::AlignmentWindow window =
      vellora::alignment_window(kCurrent, kPredicted, script.size());
  // Stops before the timed loop if the passage or the window rule changes, since a narrower table
  // would give a time that no longer compares with the stated goal.
  if (window.hi - window.lo != 112) {
    state.SkipWithError("window is not 112 words");
    return;
  }
  const std::vector<std::string> heard = heard_words(script.words());
  // Kept outside the loop so that every iteration passes in the same buffers, as repeated
  // recognitions would.
  vellora::AlignmentBuffers buffers;
  for (auto _ : state) {
    auto match = vellora::best_match(heard, script, window, kCurrent, kPredicted, buffers);
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_Alignment)->Unit(benchmark::kMicrosecond);

// The floor: only what every alignment must do, the 8 × 112 similarities and
// the table, with the script words' lengths and sound keys and the table's
// room all ready before the clock starts, and no search for candidates.
void BM_AlignmentFloor(benchmark::State& state) {
  const std::vector<vellora::ScriptWord> all = script_words();
  const vellora::AlignmentWindow window =
      vellora::alignment_window(kCurrent, kPredicted, all.size());
  const std::vector<std::string> heard = heard_words(all);
  // These views point into the strings of `all`, which must stay alive and unchanged while they
  // are used.
  std::vector<std::string_view> texts;
  std::vector<std::size_t> lengths;
  std::vector<std::string> keys;
  for (std::size_t i = window.lo; i < window.hi; ++i) {
    texts.push_back(all[i].text);
    lengths.push_back(all[i].text.size());  // the passage is ASCII
    keys.push_back(vellora::sound_key(all[i].text));
  }
  const std::size_t columns = texts.size();
  // One extra row and column, 9 × 113 cells here, stay zero as the border. The table needs no
  // clearing between iterations, because each inner cell is rewritten before it is read.
  std::vector<float> table((heard.size() + 1) * (columns + 1), 0.0f);
  std::vector<std::string> heard_keys;
  for (const std::string& word : heard) heard_keys.push_back(vellora::sound_key(word));
  for (auto _ : state) {
    for (std::size_t r = 0; r < heard.size(); ++r) {
      const float* above = &table[r * (columns + 1)];
      float* row = &table[(r + 1) * (columns + 1)];
      // Built once per heard word and reused for all the columns of its row.
      const vellora::EditPattern pattern(heard[r]);
      for (std::size_t k = 0; k < columns; ++k) {
        const std::size_t longest = std::max(heard[r].size(), lengths[k]);
        const std::size_t difference = longest - std::min(heard[r].size(), lengths[k]);
        float sim = 0.0f;
        // Skips pairs whose lengths differ too much: 2 against 6 letters gives 1 - 4/6 = 0.33 and
        // keeps similarity 0, while 3 against 7 gives 0.43 and is compared.
        if (1.0f - static_cast<float>(difference) / static_cast<float>(longest) >= 0.4f) {
          sim = vellora::word_similarity_from(
              heard[r], texts[k], [&] { return pattern.similarity_to(texts[k]); },
              [&]() -> std::string_view { return heard_keys[r]; },
              [&]() -> std::string_view { return keys[k]; });
        }
        // A similarity of 0.8 scores 1.6, 0.6 scores 0 and 0.3 scores -1.
        const float s = sim >= 0.75f ? 2.0f * sim : (sim >= 0.5f ? 0.0f : -1.0f);
        // Local alignment: pair the two words, leave out the heard word, leave out the script
        // word, or restart at 0. With 2 on the diagonal, s = -1, 0 above and 3 to the left, the
        // cell becomes max(1, -1, 2, 0) = 2.
        row[k + 1] = std::max({above[k] + s, above[k + 1] - 1.0f, row[k] - 1.0f, 0.0f});
      }
    }
    // Exposes the table and forces its writes to memory, so the compiler cannot drop the work.
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AlignmentFloor)->Unit(benchmark::kMicrosecond);

void BM_WordSimilarity(benchmark::State& state) {
  const std::string a = "printing";
  const std::string b = "printers";
  for (auto _ : state) benchmark::DoNotOptimize(vellora::word_similarity(a, b));
}
BENCHMARK(BM_WordSimilarity);

void BM_SplitScript(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vellora::split_script_words(kPassage));
}
BENCHMARK(BM_SplitScript)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
