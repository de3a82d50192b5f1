/*
 * Turns a VoiceStatus into the compact JSON text sent to the pages, with a fixed lower-case word
 * for the state.
 */
#include "voice/voice_status.h"

#include "platform/json/writer.h"

namespace vellora {

std::string_view voice_state_name(VoiceStatus::State state) {
  switch (state) {
    case VoiceStatus::State::Idle: return "idle";
    case VoiceStatus::State::Loading: return "loading";
    case VoiceStatus::State::Ready: return "ready";
    case VoiceStatus::State::Listening: return "listening";
    case VoiceStatus::State::Failed: return "failed";
    case VoiceStatus::State::MicFailed: return "mic_failed";
  }
  // Reached only by a value outside the enumeration, which then reads as idle.
  return "idle";
}

std::string serialize_voice_status(const VoiceStatus& status) {
  std::string out = "{\"state\":\"";
  out += voice_state_name(status.state);
  out += '"';
  // Text left in the message of a state other than these two is dropped.
  if (status.state == VoiceStatus::State::Failed || status.state == VoiceStatus::State::MicFailed) {
    out += ",\"message\":";
    json::append_string(out, status.message);
  }
  out += '}';
  return out;
}

}  // namespace vellora
