// The listening thread: every 20 ms it takes the audio captured meanwhile,
// pushes it into the prepared tracker at 16 kHz, logs what was heard when
// that changes and sends "position" when the reading position moved.
//
// Thread safety: run_listener is the body of one thread named "listen" per
// listening run; it owns its context. It reaches the tracker only through the
// SharedTracker calls and voice_control only inside set_voice_status.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "tracker/tracker.h"
#include "voice/voice_host.h"

namespace vellora {

inline constexpr std::string_view kPositionEvent = "position";

// The payload of "position".
struct PositionEvent {
  std::string script_id;
  uint32_t word = 0;        // index of the next word to read
  uint32_t offset = 0;      // that word's start in the body, UTF-16 code units
  uint32_t generation = 0;  // read before the tracker call that produced it
};

// Compact JSON, keys in this order: script_id, word, offset, generation.
std::string serialize_position_event(const PositionEvent& event);

// What one listening thread owns.
struct ListenContext {
  std::shared_ptr<const VoiceHost> app;
  std::string script_id;  // copied from the prepared recogniser
  SharedTracker tracker;
  std::shared_ptr<std::atomic<bool>> stop;
  // Ready once voice_listen has published "listening", so that a microphone
  // failure is always the last status the pages hear.
  std::shared_future<void> published;
};

// Opens the microphone (a failure is published as MicFailed and ends the
// thread), then runs 20 ms passes until `stop` is found set at a pass's end.
void run_listener(ListenContext context);

}  // namespace vellora
