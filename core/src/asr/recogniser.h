// What the tracker needs of a speech recogniser: turn up to four seconds of
// 16 kHz mono samples into the words heard.
//
// SpeechModel is the real implementation; tests give the tracker scripted
// transcripts through this same interface, with no model folder.
//
// Thread safety: transcribe is called by one thread at a time (the tracker
// holds its own mutex around the call).
#pragma once

#include <span>
#include <string>

#include "base/app_error.h"

namespace vellora {

class Recogniser {
 public:
  virtual ~Recogniser() = default;

  // samples: 16 kHz mono, at most 64000. Returns the words heard separated by
  // single spaces (empty when nothing was recognised), or a Speech error.
  virtual Result<std::string> transcribe(std::span<const float> samples) = 0;
};

}  // namespace vellora
