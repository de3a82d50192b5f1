// How closely the tracker follows a simulated reading.
//
// A generated script of about 2,200 words is read aloud by a simulated
// reader: the pace drifts between 1.5 and 4 words per second, with pauses at
// sentence and paragraph ends; one paragraph is skipped, one sentence is read
// twice and a few ad-libbed words are added. Recognition errors are fixed per
// spoken word, as a deterministic model would make them: a word is
// substituted (half the time by a similar spelling, half by another word),
// dropped, or followed by an inserted word; substitutions are half of the
// error rate, drops and insertions a quarter each.
//
// The tracker gets, through the recogniser interface, the words fully spoken
// in the last four seconds every 4000 samples. After each recognition the
// program compares the tracker's position with the true one (the word after
// the last script word spoken) and prints, per error rate: the share of time
// within 3 words, the median lag in words (true minus tracked), and the time
// from the reader's landing after the skipped paragraph until the tracker is
// within 3 words again.
//
// Usage: bench_tracker_quality [runs per error rate, default 5]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scripted_recogniser.h"
#include "tracker/script_words.h"
#include "tracker/tracker.h"

namespace {

// A small deterministic generator, so every platform gives the same reading.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(double p) { return uniform() < p; }

 private:
  std::uint64_t state_;
};

// Function words are drawn often, as in real text; content words rarely.
const char* const kFunctionWords[] = {
    "the", "a",   "of",   "and",   "to",    "in",    "is",   "that",  "it",  "for",
    "was", "on",  "with", "as",    "we",    "they",  "be",   "at",    "by",  "this",
    "had", "not", "but",  "from",  "or",    "have",  "an",   "which", "you", "were",
    "her", "all", "she",  "there", "would", "their", "will", "when"};

const char* const kContentWords[] = {
    "river",    "market",   "morning",  "printing",  "press",    "history",  "letter",   "village",
    "winter",   "teacher",  "garden",   "journey",   "question", "machine",  "harbour",  "mountain",
    "window",   "evening",  "brother",  "season",    "promise",  "silver",   "kitchen",  "number",
    "paper",    "reader",   "station",  "engine",    "thunder",  "lantern",  "library",  "century",
    "weather",  "courage",  "distance", "painter",   "bridge",   "sailor",   "castle",   "forest",
    "pattern",  "meadow",   "signal",   "captain",   "canvas",   "harvest",  "account",  "factory",
    "minute",   "moment",   "picture",  "student",   "theatre",  "valley",   "voyage",   "wonder",
    "balance",  "cabinet",  "deliver",  "measure",   "observe",  "prepare",  "recover",  "suggest",
    "travel",   "whisper",  "wander",   "gather",    "follow",   "listen",   "remember", "believe",
    "discover", "explain",  "imagine",  "arrive",    "carry",    "decide",   "return",   "answer",
    "borrow",   "climb",    "build",    "write",     "speak",    "quiet",    "bright",   "narrow",
    "gentle",   "sudden",   "famous",   "simple",    "careful",  "golden",   "hollow",   "ancient",
    "modern",   "honest",   "patient",  "distant",   "curious",  "steady",   "broken",   "heavy",
    "little",   "early",    "later",    "often",     "never",    "always",   "together", "slowly",
    "perhaps",  "suddenly", "finally",  "already",   "nearly",   "mister",   "doctor",   "Tuesday",
    "London",   "Europe",   "twelve",   "seventeen", "hundred",  "thousand", "coffee",   "sugar",
    "copper",   "marble",   "feather",  "pepper",    "ribbon",   "violin",   "trumpet",  "compass",
    "anchor",   "basket",   "candle",   "saddle",    "tunnel",   "ladder",   "mirror",   "pocket",
    "button",   "needle",   "hammer"};

const char* const kAdLibs[] = {"you know", "as I said", "let me say", "right so", "and um well"};

struct Script {
  std::string text;
  std::vector<std::string> words;        // as written, one per script word
  std::vector<std::size_t> sentence_of;  // sentence index of each word
  std::vector<std::size_t> sentence_start;
  std::vector<std::size_t> paragraph_start;  // first sentence of each paragraph
};

Script make_script(Random& random, std::size_t min_words) {
  Script script;
  std::size_t sentence = 0;
  while (script.words.size() < min_words) {
    script.paragraph_start.push_back(sentence);
    const std::size_t sentences = 3 + random.below(4);
    for (std::size_t s = 0; s < sentences; ++s, ++sentence) {
      script.sentence_start.push_back(script.words.size());
      const std::size_t length = 6 + random.below(13);
      for (std::size_t w = 0; w < length; ++w) {
        std::string word = random.chance(0.45)
                               ? kFunctionWords[random.below(std::size(kFunctionWords))]
                               : kContentWords[random.below(std::size(kContentWords))];
        if (w == 0) word[0] = static_cast<char>(std::toupper(word[0]));
        script.text += word;
        if (w + 1 == length) {
          script.text += ". ";
        } else if (random.chance(0.08)) {
          script.text += ", ";
        } else if (random.chance(0.02)) {
          script.text += " - ";
        } else {
          script.text += ' ';
        }
        script.words.push_back(std::move(word));
        script.sentence_of.push_back(sentence);
      }
    }
    script.text += "\n\n";
  }
  script.sentence_start.push_back(script.words.size());
  return script;
}

// One word as the recogniser will report it.
struct Heard {
  double start_s;
  double end_s;
  std::string text;
};

// One word spoken by the reader.
struct Spoken {
  double start_s;
  double end_s;
  std::optional<std::size_t> script_word;  // none for ad-libs
};

struct Reading {
  std::vector<Spoken> spoken;
  std::vector<Heard> heard;   // what the recogniser makes of it
  double skip_landing_s = 0;  // when the first word after the skip ends
  std::size_t skip_landing_word = 0;
  std::size_t skipped_words = 0;
  double end_s = 0;
};

std::string misspell(Random& random, const std::string& word) {
  std::string out = word;
  if (out.size() > 3 && random.chance(0.5)) {
    out.erase(1 + random.below(out.size() - 1), 1);
  } else {
    out[random.below(out.size())] = static_cast<char>('a' + random.below(26));
  }
  return out;
}

Reading read_aloud(Random& random, const Script& script, double error_rate) {
  const double substitute = error_rate * 0.5;
  const double drop = error_rate * 0.25;
  const double insert = error_rate * 0.25;
  Reading reading;
  double now = 0.5;
  auto pace_at = [&](double t) {
    const double pace =
        2.75 + 1.0 * std::sin(2.0 * M_PI * t / 75.0) + (random.uniform() - 0.5) * 0.5;
    return std::clamp(pace, 1.5, 4.0);
  };
  auto hear = [&](const std::string& word, double start, double end) {
    if (random.chance(drop)) return;
    if (random.chance(substitute)) {
      reading.heard.push_back({start, end,
                               random.chance(0.5)
                                   ? misspell(random, word)
                                   : kContentWords[random.below(std::size(kContentWords))]});
    } else {
      reading.heard.push_back({start, end, word});
    }
    if (random.chance(insert)) {
      reading.heard.push_back(
          {start, end, kFunctionWords[random.below(std::size(kFunctionWords))]});
    }
  };
  auto say = [&](const std::string& word, std::optional<std::size_t> index) {
    const double duration = 1.0 / pace_at(now);
    const double start = now;
    now += duration;
    reading.spoken.push_back({start, now, index});
    hear(word, start, now);
  };

  const std::size_t paragraphs = script.paragraph_start.size();
  const std::size_t skipped = paragraphs / 3;                 // a paragraph a third in
  const std::size_t repeated_paragraph = 2 * paragraphs / 3;  // a sentence two thirds in
  const std::size_t sentences = script.sentence_start.size() - 1;
  std::size_t ad_libs_left = 4;
  for (std::size_t p = 0; p < paragraphs; ++p) {
    if (p == skipped) {
      const std::size_t next = p + 1 < paragraphs ? script.paragraph_start[p + 1] : sentences;
      reading.skipped_words =
          script.sentence_start[next] - script.sentence_start[script.paragraph_start[p]];
      continue;
    }
    const std::size_t first = script.paragraph_start[p];
    const std::size_t last = p + 1 < paragraphs ? script.paragraph_start[p + 1] : sentences;
    for (std::size_t s = first; s < last; ++s) {
      const bool repeat = p == repeated_paragraph && s == first + 1;
      for (int pass = 0; pass < (repeat ? 2 : 1); ++pass) {
        for (std::size_t w = script.sentence_start[s]; w < script.sentence_start[s + 1]; ++w) {
          say(script.words[w], w);
          if (p == skipped + 1 && w == script.sentence_start[first]) {
            reading.skip_landing_s = now;
            reading.skip_landing_word = w;
          }
          // A few ad-libs, spread over the reading.
          if (ad_libs_left > 0 && w > 0 && w % 500 == 250) {
            --ad_libs_left;
            std::string words = kAdLibs[random.below(std::size(kAdLibs))];
            std::size_t at = 0;
            while (at < words.size()) {
              const std::size_t space = std::min(words.find(' ', at), words.size());
              say(words.substr(at, space - at), std::nullopt);
              at = space + 1;
            }
          }
        }
        now += 0.35;  // sentence end
      }
    }
    now += 0.6;  // paragraph end
  }
  reading.end_s = now + 2.0;
  return reading;
}

// The next word to read: after the last script word fully spoken by `t`.
std::size_t true_position(const Reading& reading, double t) {
  std::size_t position = 0;
  for (const Spoken& word : reading.spoken) {
    if (word.end_s > t) break;
    if (word.script_word) position = *word.script_word + 1;
  }
  return position;
}

struct Outcome {
  double within_three = 0;  // share of recognitions
  double median_lag = 0;    // words, true minus tracked
  double mean_lag = 0;
  std::size_t skipped_words = 0;
  std::optional<double> skip_recovery_s;
  std::size_t script_words = 0;
  double minutes = 0;
};

Outcome run_once(std::uint64_t seed, double error_rate) {
  Random random(seed);
  const Script script = make_script(random, 2200);
  const Reading reading = read_aloud(random, script, error_rate);

  double clock_s = 0;
  auto recogniser = std::make_unique<vellora::testing::ScriptedRecogniser>(
      [&](std::span<const float>) -> vellora::Result<std::string> {
        std::string text;
        for (std::size_t i = 0; i < reading.heard.size(); ++i) {
          const Heard& word = reading.heard[i];
          if (word.end_s > clock_s) break;
          // Only words spoken entirely within the last four seconds.
          if (word.start_s < clock_s - 4.0) continue;
          if (!text.empty()) text += ' ';
          text += word.text;
        }
        return text;
      });
  vellora::SharedTracker tracker =
      vellora::Tracker::create_with(std::move(recogniser), script.text);

  const std::vector<float> block(4000, 0.0f);
  std::uint64_t pushed = 0;
  std::vector<long long> lags;
  std::size_t within = 0;
  Outcome outcome;
  outcome.script_words =
      tracker.with_lock([](const vellora::Tracker& t) { return t.word_count(); });
  while (true) {
    pushed += block.size();
    clock_s = static_cast<double>(pushed) / 16000.0;
    if (clock_s > reading.end_s) break;
    (void)tracker.push_samples(block);
    const long long tracked = tracker.position().word;
    const long long truth = static_cast<long long>(true_position(reading, clock_s));
    const long long lag = truth - tracked;
    lags.push_back(lag);
    const bool close = std::llabs(lag) <= 3;
    if (close) ++within;
    if (close && !outcome.skip_recovery_s && clock_s >= reading.skip_landing_s)
      outcome.skip_recovery_s = clock_s - reading.skip_landing_s;
  }
  outcome.within_three = static_cast<double>(within) / static_cast<double>(lags.size());
  double lag_total = 0;
  for (const long long lag : lags) lag_total += static_cast<double>(lag);
  outcome.mean_lag = lag_total / static_cast<double>(lags.size());
  outcome.skipped_words = reading.skipped_words;
  std::sort(lags.begin(), lags.end());
  outcome.median_lag = static_cast<double>(lags[lags.size() / 2]);
  outcome.minutes = reading.end_s / 60.0;
  return outcome;
}

std::string seconds_or_never(const std::optional<double>& value) {
  if (!value) return "never";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f s", *value);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("%-6s %-5s %7s %8s %10s %11s %9s %13s\n", "errors", "seed", "words", "minutes",
              "within 3", "median lag", "mean lag", "skip recovery");
  for (const double rate : {0.0, 0.10, 0.20}) {
    double within_sum = 0;
    double lag_sum = 0;
    double mean_lag_sum = 0;
    double recovery_sum = 0;
    int recovered = 0;
    for (int seed = 1; seed <= runs; ++seed) {
      const Outcome outcome = run_once(static_cast<std::uint64_t>(seed), rate);
      std::printf("%5.0f%% %5d %7zu %8.1f %9.1f%% %11.1f %9.2f %13s  (%zu words skipped)\n",
                  rate * 100, seed, outcome.script_words, outcome.minutes,
                  outcome.within_three * 100, outcome.median_lag, outcome.mean_lag,
                  seconds_or_never(outcome.skip_recovery_s).c_str(), outcome.skipped_words);
      within_sum += outcome.within_three;
      lag_sum += outcome.median_lag;
      mean_lag_sum += outcome.mean_lag;
      if (outcome.skip_recovery_s) {
        recovery_sum += *outcome.skip_recovery_s;
        ++recovered;
      }
    }
    std::printf(
        "%5.0f%% %5s %7s %8s %9.1f%% %11.1f %9.2f %13s  (recovered in %d of %d)\n\n", rate * 100,
        "mean", "", "", within_sum / runs * 100, lag_sum / runs, mean_lag_sum / runs,
        recovered ? seconds_or_never(recovery_sum / recovered).c_str() : "never", recovered, runs);
  }
  return 0;
}
