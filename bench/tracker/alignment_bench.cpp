// One alignment as the tracker runs it after each recognition: 8 heard words
// against the widest window (112 script words). Goal: at most 50 µs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tracker/alignment.h"
#include "tracker/script_words.h"
#include "tracker/word_similarity.h"

namespace {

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

void BM_Alignment(benchmark::State& state) {
  const auto words = script_words();
  // Locked at word 20 and predicted 20 words ahead: 12 behind, 80 past p.
  const std::size_t current = 20;
  const std::size_t predicted = 40;
  const vellora::AlignmentWindow window =
      vellora::alignment_window(current, predicted, words.size());
  if (window.hi - window.lo != 112) {
    state.SkipWithError("window is not 112 words");
    return;
  }
  // Heard: the eight words after the prediction, two of them misrecognised.
  std::vector<std::string> heard;
  for (std::size_t i = predicted; i < predicted + 8; ++i) heard.push_back(words[i].text);
  heard[2] = "sermons";
  heard[5] = "chequed";
  for (auto _ : state) {
    auto match = vellora::best_match(heard, words, window, current, predicted);
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_Alignment)->Unit(benchmark::kMicrosecond);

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
