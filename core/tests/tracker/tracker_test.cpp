#include "tracker/tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

#include "scripted_recogniser.h"

namespace vellora {
namespace {

using testing::TranscriptFeed;

}  // namespace

void PrintTo(const WordPosition& position, std::ostream* out) {
  *out << "{word " << position.word << ", offset " << position.offset << "}";
}

namespace {

// 16 words, 88 UTF-16 code units: "look" is word 4 at 25, "history" word 7 at 37.
const char* const kScript =
    "Good evening. Tonight we look at the history of the printing press, and why it mattered.";

// Sixty words no two of which come near each other's similarity.
std::string distinct_words_script() {
  static const char* const kWords[] = {
      "amber",     "bicycle", "canyon",  "dolphin", "eleven",   "forest",  "guitar", "harbor",
      "igloo",     "jacket",  "kettle",  "lemon",   "marble",   "napkin",  "orchid", "pepper",
      "quartz",    "rabbit",  "saddle",  "tunnel",  "umbrella", "velvet",  "walrus", "yogurt",
      "zipper",    "anchor",  "blossom", "cobalt",  "dynamo",   "engine",  "falcon", "garlic",
      "hammock",   "insect",  "jungle",  "kitten",  "lizard",   "meadow",  "nickel", "oyster",
      "pillow",    "quiver",  "ribbon",  "salmon",  "turnip",   "utensil", "vortex", "window",
      "xylophone", "yonder",  "zenith",  "avocado", "buffalo",  "cactus",  "dragon", "emerald",
      "feather",   "glacier", "horizon", "island"};
  std::string script;
  for (const char* word : kWords) {
    if (!script.empty()) script += ' ';
    script += word;
  }
  return script;
}

// The words [first, last] of a script, separated by spaces.
std::string words_between(const std::string& script, std::size_t first, std::size_t last) {
  std::istringstream in(script);
  std::string word;
  std::string out;
  for (std::size_t i = 0; in >> word; ++i) {
    if (i < first || i > last) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// A tracker fed by a transcript the test sets, in blocks of 4000 samples (one
// recognition each).
struct Rig {
  explicit Rig(std::string script)
      : tracker(Tracker::create_with(testing::feed_recogniser(feed), std::move(script))) {}

  // Pushes one block with `transcript` as the recogniser's answer.
  std::optional<WordPosition> recognise(std::string transcript) {
    feed->transcript = std::move(transcript);
    return push_block();
  }

  // Pushes blocks with the answer unchanged until `total` samples were pushed;
  // the last move, if any.
  std::optional<WordPosition> idle_until(std::uint64_t total) {
    std::optional<WordPosition> moved;
    while (pushed < total) {
      if (auto position = push_block()) moved = position;
    }
    return moved;
  }

  std::optional<WordPosition> push_block() {
    pushed += 4000;
    return tracker.push_samples(block);
  }

  std::shared_ptr<TranscriptFeed> feed = std::make_shared<TranscriptFeed>();
  SharedTracker tracker;
  std::vector<float> block = std::vector<float>(4000, 0.0f);
  std::uint64_t pushed = 0;
};

float speed_of(const SharedTracker& tracker) {
  return tracker.with_lock([](const Tracker& t) { return t.speed(); });
}

bool locked(const SharedTracker& tracker) {
  return tracker.with_lock([](const Tracker& t) { return t.locked(); });
}

TEST(Tracker, StartsAtTheFirstWord) {
  Rig rig(kScript);
  EXPECT_EQ(rig.tracker.position(), (WordPosition{0, 0}));
  EXPECT_EQ(rig.tracker.heard_text(), "");
  EXPECT_FALSE(locked(rig.tracker));
  EXPECT_EQ(speed_of(rig.tracker), 2.5f);
  EXPECT_EQ(rig.tracker.with_lock([](const Tracker& t) { return t.word_count(); }), 16u);
}

// The worked example: locked at word 4 since 3.0 s at 2.5 words per second,
// the transcript at 4.0 s moves to "history" and refines the pace.
TEST(Tracker, WorkedExampleLockedMove) {
  Rig rig(kScript);
  EXPECT_FALSE(rig.idle_until(44000));  // silence: an unchanged empty transcript
  // Unlocked, so the first move leaves the pace alone.
  EXPECT_EQ(rig.recognise("good evening tonight we"), (WordPosition{4, 25}));  // t = 3.0 s
  EXPECT_TRUE(locked(rig.tracker));
  EXPECT_EQ(speed_of(rig.tracker), 2.5f);
  EXPECT_FALSE(rig.idle_until(60000));

  EXPECT_EQ(rig.recognise("evening tonight we look at the"), (WordPosition{7, 37}));  // t = 4.0 s
  EXPECT_EQ(speed_of(rig.tracker), 2.5f + (3.0f - 2.5f) * 0.2f);
  EXPECT_NEAR(speed_of(rig.tracker), 2.6f, 1e-6);
  EXPECT_EQ(rig.tracker.position(), (WordPosition{7, 37}));
  EXPECT_EQ(rig.tracker.heard_text(), "evening tonight we look at the");
}

TEST(Tracker, WorkedExampleAfterSeekGoesToTheEnd) {
  Rig rig(kScript);
  EXPECT_EQ(rig.tracker.seek(25), (WordPosition{4, 25}));
  EXPECT_FALSE(locked(rig.tracker));
  EXPECT_EQ(rig.recognise("printing press and why it mattered"), (WordPosition{16, 88}));
  // Past the last word, a seek-free position reports the script's length.
  EXPECT_EQ(rig.tracker.position(), (WordPosition{16, 88}));
}

// One exact match on the current word needs 1.9: it passes with the
// prediction 3 words ahead (2 - 0.09) and fails at 4 (2 - 0.12).
TEST(Tracker, SingleMatchOnTheCurrentWord) {
  for (const auto& [wait, moves] : {std::pair{64000u, true}, std::pair{72000u, false}}) {
    Rig rig(kScript);
    rig.idle_until(44000);
    ASSERT_EQ(rig.recognise("good evening tonight we"), (WordPosition{4, 25}));  // t = 3.0 s
    rig.idle_until(wait - 4000);
    // 2.5 × 1.0 s rounds to 3 words ahead; 2.5 × 1.5 s to 4.
    const auto moved = rig.recognise("look");
    if (moves) {
      EXPECT_EQ(moved, (WordPosition{5, 30})) << wait;
    } else {
      EXPECT_FALSE(moved) << wait;
      EXPECT_EQ(rig.tracker.position().word, 4u);
    }
  }
}

TEST(Tracker, MatchOnTheWordAlreadyReadDoesNotMove) {
  Rig rig(kScript);
  rig.tracker.seek(25);
  EXPECT_FALSE(rig.recognise("good evening tonight we"));
  EXPECT_EQ(rig.tracker.position(), (WordPosition{4, 25}));
  EXPECT_FALSE(locked(rig.tracker));
}

TEST(Tracker, PaceFollowsFastMovesWithinItsBounds) {
  const std::string script = distinct_words_script();
  Rig rig(script);
  rig.idle_until(12000);
  ASSERT_EQ(rig.recognise(words_between(script, 0, 3)).value().word, 4u);  // t = 1.0 s
  EXPECT_EQ(speed_of(rig.tracker), 2.5f);
  rig.idle_until(28000);
  // Twelve words in one second.
  ASSERT_EQ(rig.recognise(words_between(script, 8, 15)).value().word, 16u);  // t = 2.0 s
  EXPECT_NEAR(speed_of(rig.tracker), 4.4f, 1e-5);
  rig.idle_until(44000);
  ASSERT_EQ(rig.recognise(words_between(script, 20, 27)).value().word, 28u);  // t = 3.0 s
  EXPECT_EQ(speed_of(rig.tracker), 5.0f);
  rig.idle_until(60000);
  ASSERT_EQ(rig.recognise(words_between(script, 32, 39)).value().word, 40u);
  EXPECT_EQ(speed_of(rig.tracker), 5.0f);
  // Back to the start of a passage already read: the pace stays.
  rig.idle_until(68000);
  ASSERT_EQ(rig.recognise(words_between(script, 30, 36)).value().word, 37u);
  EXPECT_EQ(speed_of(rig.tracker), 5.0f);
}

TEST(Tracker, BackwardMoveLeavesThePace) {
  const std::string script = distinct_words_script();
  Rig rig(script);
  rig.idle_until(12000);
  ASSERT_EQ(rig.recognise(words_between(script, 14, 19)).value().word, 20u);  // t = 1.0 s
  EXPECT_EQ(speed_of(rig.tracker), 2.5f);
  // A quarter of a second later the reader is back at word 10.
  ASSERT_EQ(rig.recognise(words_between(script, 10, 15)).value().word, 16u);
  EXPECT_EQ(speed_of(rig.tracker), 2.5f);
  EXPECT_TRUE(locked(rig.tracker));
}

TEST(Tracker, SlowMovesKeepThePaceAtLeastOne) {
  const std::string script = distinct_words_script();
  Rig rig(script);
  rig.idle_until(4000);
  ASSERT_EQ(rig.recognise(words_between(script, 0, 3)).value().word, 4u);  // t = 0.5 s
  for (std::size_t word = 4; word < 11; ++word) {
    rig.idle_until(rig.pushed + 4 * 16000 - 4000);  // four seconds per word
    ASSERT_EQ(rig.recognise(words_between(script, word - 3, word)).value().word, word + 1);
  }
  EXPECT_EQ(speed_of(rig.tracker), 1.0f);
}

// A transcript equal to the last one is not aligned again, even when aligning
// it now would move the tracker; a different one in between makes it new.
TEST(Tracker, UnchangedTranscriptIsNotRealigned) {
  const char* const script = "red blue green house red blue green garden tulip violet";
  for (const bool interrupted : {false, true}) {
    Rig rig(script);
    rig.idle_until(12000);
    ASSERT_EQ(rig.recognise("red blue green").value().word, 3u);
    if (interrupted) rig.feed->error = AppError::speech("no audio");
    rig.idle_until(24000);
    rig.feed->error.reset();
    // 0.75 s after the move the prediction is word 5, nearer the second
    // "green" than the first.
    const auto moved = rig.recognise("red blue green");
    if (interrupted) {
      EXPECT_EQ(moved.value().word, 7u);
    } else {
      EXPECT_FALSE(moved);
      EXPECT_EQ(rig.tracker.position().word, 3u);
    }
  }
}

TEST(Tracker, RecognitionErrorIsKeptAsTheHeardText) {
  Rig rig(kScript);
  rig.feed->error = AppError::speech("the decoder failed");
  EXPECT_FALSE(rig.push_block());
  EXPECT_EQ(rig.tracker.heard_text(), "the decoder failed");
  EXPECT_EQ(rig.tracker.position(), (WordPosition{0, 0}));
  // A transcript equal to that text counts as unchanged.
  rig.feed->error.reset();
  EXPECT_FALSE(rig.recognise("the decoder failed"));
  EXPECT_EQ(rig.feed->calls, 2u);
  EXPECT_EQ(rig.recognise("good evening tonight").value().word, 3u);
  // The display text of the error, not its diagnostic form.
  rig.feed->error = AppError::not_found("x");
  rig.push_block();
  EXPECT_EQ(rig.tracker.heard_text(), "That script no longer exists.");
}

TEST(Tracker, RecognisesEveryThirteenPushesOfTwentyMilliseconds) {
  Rig rig(kScript);
  const std::vector<float> chunk(320, 0.0f);
  for (int push = 1; push <= 39; ++push) {
    (void)rig.tracker.push_samples(chunk);
    EXPECT_EQ(rig.feed->calls, static_cast<std::size_t>(push / 13)) << push;
  }
  EXPECT_EQ(rig.feed->last_sample_count, 39u * 320u);
}

TEST(Tracker, RecognisesOnlyTheNewestFourSeconds) {
  Rig rig(kScript);
  std::vector<float> samples(70000);
  std::iota(samples.begin(), samples.end(), 0.0f);
  (void)rig.tracker.push_samples(samples);
  EXPECT_EQ(rig.feed->calls, 1u);
  EXPECT_EQ(rig.feed->last_sample_count, 64000u);
  EXPECT_EQ(rig.feed->last_first_sample, 6000.0f);
  // Later pushes slide the window on.
  (void)rig.tracker.push_samples(std::vector<float>(4000, -1.0f));
  EXPECT_EQ(rig.feed->last_sample_count, 64000u);
  EXPECT_EQ(rig.feed->last_first_sample, 10000.0f);
}

TEST(Tracker, SeekForgetsAudioAndTranscriptButKeepsClockAndPace) {
  const std::string script = distinct_words_script();
  Rig rig(script);
  rig.idle_until(12000);
  ASSERT_EQ(rig.recognise(words_between(script, 0, 3)).value().word, 4u);
  rig.idle_until(28000);
  ASSERT_EQ(rig.recognise(words_between(script, 8, 15)).value().word, 16u);
  const float pace = speed_of(rig.tracker);
  (void)rig.tracker.push_samples(std::vector<float>(3000, 0.0f));  // pending, then dropped

  rig.tracker.seek(0);
  EXPECT_EQ(rig.tracker.heard_text(), "");
  EXPECT_FALSE(locked(rig.tracker));
  EXPECT_EQ(speed_of(rig.tracker), pace);
  const std::size_t calls = rig.feed->calls;
  (void)rig.tracker.push_samples(std::vector<float>(3999, 0.0f));
  EXPECT_EQ(rig.feed->calls, calls);  // the count restarted at the seek
  // The first transcript after a seek is new, even if it was heard before.
  EXPECT_EQ(rig.tracker.push_samples(std::vector<float>(1, 0.0f)), (WordPosition{16, 111}));
  EXPECT_EQ(rig.feed->last_sample_count, 4000u);
  EXPECT_EQ(rig.tracker.heard_text(), words_between(script, 8, 15));
}

TEST(Tracker, FirstTranscriptAfterSeekIsComparedWithEmptyText) {
  Rig rig(kScript);
  ASSERT_EQ(rig.recognise("good evening tonight we").value().word, 4u);
  rig.tracker.seek(0);
  EXPECT_EQ(rig.recognise("good evening tonight we").value().word, 4u);
}

struct SeekCase {
  std::uint32_t offset;
  WordPosition position;
};

TEST(Tracker, SeekFindsTheFirstWordAtOrAfterTheOffset) {
  Rig rig(kScript);
  for (const SeekCase& c :
       {SeekCase{0, {0, 0}}, SeekCase{1, {1, 5}}, SeekCase{25, {4, 25}}, SeekCase{26, {5, 30}},
        SeekCase{37, {7, 37}}, SeekCase{79, {15, 79}}, SeekCase{80, {16, 88}},
        SeekCase{88, {16, 88}}, SeekCase{4000000000u, {16, 88}}}) {
    EXPECT_EQ(rig.tracker.seek(c.offset), c.position) << c.offset;
    EXPECT_EQ(rig.tracker.position(), c.position) << c.offset;
  }
}

TEST(Tracker, ScriptWithoutWords) {
  Rig rig("... \u2014 !! \U0001F600");
  EXPECT_EQ(rig.tracker.position(), (WordPosition{0, 11}));
  EXPECT_EQ(rig.tracker.seek(0), (WordPosition{0, 11}));
  EXPECT_EQ(rig.tracker.seek(50), (WordPosition{0, 11}));
  EXPECT_FALSE(rig.recognise("anything at all"));
  EXPECT_EQ(rig.tracker.heard_text(), "anything at all");
}

TEST(Tracker, TranscriptWithoutWordsLeavesThePosition) {
  Rig rig(kScript);
  EXPECT_FALSE(rig.recognise("... \u2014 ?"));
  EXPECT_FALSE(rig.recognise("zebra quartz"));
  EXPECT_EQ(rig.tracker.position(), (WordPosition{0, 0}));
}

TEST(SharedTracker, CopiesShareOneTrackerReleasedWithTheLast) {
  bool destroyed = false;
  struct Watched final : Recogniser {
    explicit Watched(bool& flag) : destroyed(flag) {}
    ~Watched() override { destroyed = true; }
    Result<std::string> transcribe(std::span<const float>) override { return std::string("we"); }
    bool& destroyed;
  };
  std::optional<SharedTracker> first(
      Tracker::create_with(std::make_unique<Watched>(destroyed), kScript));
  std::optional<SharedTracker> second(*first);
  EXPECT_EQ(first->use_count(), 2);
  second->seek(25);
  EXPECT_EQ(first->position(), (WordPosition{4, 25}));
  first.reset();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(second->position(), (WordPosition{4, 25}));
  second.reset();
  EXPECT_TRUE(destroyed);
}

// A call from another thread waits for a running recognition to finish.
TEST(SharedTracker, CallsWaitForARunningRecognition) {
  std::atomic<bool> inside{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  SharedTracker tracker =
      Tracker::create_with(std::make_unique<testing::ScriptedRecogniser>(
                               [&](std::span<const float>) -> Result<std::string> {
                                 inside = true;
                                 entered = true;
                                 while (!release) std::this_thread::yield();
                                 inside = false;
                                 return std::string("good evening");
                               }),
                           kScript);
  std::thread listener([&] { (void)tracker.push_samples(std::vector<float>(4000, 0.0f)); });
  while (!entered) std::this_thread::yield();
  std::atomic<bool> seek_returned{false};
  std::thread command([&] {
    tracker.seek(37);
    EXPECT_FALSE(inside);
    seek_returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(seek_returned);
  release = true;
  listener.join();
  command.join();
  EXPECT_EQ(tracker.position(), (WordPosition{7, 37}));
}

}  // namespace
}  // namespace vellora
