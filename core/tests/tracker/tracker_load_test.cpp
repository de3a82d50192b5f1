/*
 * Runs the tracker on a speech model loaded from disk, checking that a load error passes through
 * and that generated audio moves the position.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "asr/speech_model.h"
#include "tone_audio.h"
#include "tracker/tracker.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;

const fs::path kTone = fs::path(VELLORA_TEST_MODELS) / "tone";

// Loading the same absent folder directly supplies the expected error, so the test does not depend
// on its wording.
TEST(TrackerCreate, LoadFailureIsReturnedUnchanged) {
  const std::string folder = (fs::temp_directory_path() / "vellora-no-such-model").string();
  auto direct = SpeechModel::load(folder);
  ASSERT_FALSE(direct);
  auto tracker = Tracker::create(folder, "Hello world.");
  ASSERT_FALSE(tracker);
  EXPECT_EQ(tracker.error(), direct.error());
}

// The real recogniser end to end: the tone model hears each word as a tone.
TEST(TrackerCreate, FollowsTheToneModel) {
  auto created = Tracker::create(kTone.string(),
                                 "This is a test of reading. Hello world, the quick brown fox.");
  ASSERT_TRUE(created) << debug_app_error(created.error());
  SharedTracker tracker = *created;

  std::vector<float> audio = testing::tone_words({"this", "is", "a", "test", "of", "reading"});
  // Recognition waits for enough new samples, so silence must follow for the last word to be heard
  // whole.
  testing::append_silence(audio, 0.5);
  std::optional<WordPosition> last_move;
  for (std::size_t at = 0; at < audio.size(); at += 320) {
    const std::size_t n = std::min<std::size_t>(320, audio.size() - at);
    // A push returns a position only when the tracker moved, so the latest move is what remains.
    if (auto moved = tracker.push_samples(std::span<const float>(audio).subspan(at, n)))
      last_move = moved;
  }
  EXPECT_EQ(tracker.heard_text(), "this is a test of reading");
  ASSERT_TRUE(last_move);
  EXPECT_EQ(*last_move, (WordPosition{6, 27}));  // "Hello"
  EXPECT_EQ(tracker.position(), (WordPosition{6, 27}));
}

}  // namespace
}  // namespace vellora
