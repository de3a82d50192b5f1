// The recogniser's state as the pages see it: the payload of the "voice"
// event and the answer of voice_status.
//
// Thread safety: plain values; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vellora {

struct VoiceStatus {
  enum class State { Idle, Loading, Ready, Listening, Failed, MicFailed };

  State state = State::Idle;
  // The sentence for the user; only Failed and MicFailed carry one.
  std::string message;

  static VoiceStatus idle() { return {State::Idle, {}}; }
  static VoiceStatus loading() { return {State::Loading, {}}; }
  static VoiceStatus ready() { return {State::Ready, {}}; }
  static VoiceStatus listening() { return {State::Listening, {}}; }
  static VoiceStatus failed(std::string message) { return {State::Failed, std::move(message)}; }
  static VoiceStatus mic_failed(std::string message) {
    return {State::MicFailed, std::move(message)};
  }

  bool operator==(const VoiceStatus&) const = default;
};

// "idle", "loading", "ready", "listening", "failed", "mic_failed".
std::string_view voice_state_name(VoiceStatus::State state);

// Compact JSON: {"state":"ready"}, or with the message second for Failed and
// MicFailed: {"state":"mic_failed","message":"No microphone found."}.
std::string serialize_voice_status(const VoiceStatus& status);

}  // namespace vellora
