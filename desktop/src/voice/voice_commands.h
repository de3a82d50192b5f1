// Voice control: preparing a recogniser for a script, starting and stopping
// listening runs, seeking, and publishing the voice status as the "voice"
// event. These are the bodies of the voice commands; the command surface
// reads their arguments and answers.
//
//   prepare_voice(host, id)        (a task; loads on the blocking pool)
//   voice_listen(host, offset) -> generation, then "position" events
//   voice_seek(state, offset)  -> generation
//   stop_listening(state, events)  (voice_pause, closing the overlay)
//
// Thread safety: voice_listen, voice_seek, voice_status and stop_listening
// run on the main thread; prepare_voice on a task thread, possibly twice at
// once; set_voice_status also on listening threads. Each takes the
// voice_control lock only in short sections, never while a tracker is called,
// a thread is started or joined, a recogniser loads or an event is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "state/event_sink.h"
#include "state/guarded.h"
#include "voice/voice_control.h"
#include "voice/voice_host.h"
#include "voice/voice_status.h"

namespace vellora {

struct AppState;

inline constexpr std::string_view kVoiceEvent = "voice";
inline constexpr std::string_view kVoiceUnavailable = "Voice tracking isn't available.";
inline constexpr std::string_view kCouldNotStartListening = "Couldn't start listening.";

// Stores `status`, releases the lock, then sends it as "voice" to every
// page. Every call sends exactly one event, also when the status is unchanged.
void set_voice_status(AppState& state, EventSink& events, VoiceStatus status);

// Takes the listener out of the slot and, outside the lock, stops it and
// waits for its thread. Does nothing when the slot is empty.
void take_listener(Guarded<VoiceControl>& voice_control);

// take_listener, then Listening becomes Ready (with its event); any other
// status stays and nothing is sent.
void stop_listening(AppState& state, EventSink& events);

// Loads the script and, unless that id and body are already prepared, stops
// listening, publishes Loading, builds a Tracker on the blocking pool and
// publishes Ready or Failed. A failure gives the sentence for the user.
Result<void, std::string> prepare_voice(const std::shared_ptr<const VoiceHost>& host,
                                        std::string_view script_id);

// Stops a running listener, moves the prepared tracker to `offset` (UTF-16
// code units), raises the generation and starts a listening thread. Gives the
// run's generation, or the sentence for the user.
Result<uint32_t, std::string> voice_listen(const std::shared_ptr<const VoiceHost>& host,
                                           uint32_t offset);

// With a prepared tracker: raises the generation and moves the tracker;
// gives the raised value. Without one: the current generation.
uint32_t voice_seek(AppState& state, uint32_t offset);

// The status last set.
VoiceStatus voice_status(AppState& state);

}  // namespace vellora
