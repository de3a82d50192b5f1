// Recognisers for tests: they answer from a test's script instead of audio,
// through the same interface as the speech model.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "asr/recogniser.h"
#include "base/app_error.h"

namespace vellora::testing {

// Answers every call with what a function of the samples returns.
class ScriptedRecogniser final : public Recogniser {
 public:
  using Answer = std::function<Result<std::string>(std::span<const float>)>;

  explicit ScriptedRecogniser(Answer answer) : answer_(std::move(answer)) {}

  Result<std::string> transcribe(std::span<const float> samples) override {
    return answer_(samples);
  }

 private:
  Answer answer_;
};

// What a FeedRecogniser answers, changed by the test between pushes, and what
// it was asked.
struct TranscriptFeed {
  std::string transcript;
  std::optional<AppError> error;  // answered instead of the transcript when set
  std::size_t calls = 0;
  std::size_t last_sample_count = 0;
  float last_first_sample = 0.0f;
};

inline std::unique_ptr<Recogniser> feed_recogniser(std::shared_ptr<TranscriptFeed> feed) {
  return std::make_unique<ScriptedRecogniser>(
      [feed = std::move(feed)](std::span<const float> samples) -> Result<std::string> {
        ++feed->calls;
        feed->last_sample_count = samples.size();
        feed->last_first_sample = samples.empty() ? 0.0f : samples.front();
        if (feed->error) return *feed->error;
        return feed->transcript;
      });
}

}  // namespace vellora::testing
