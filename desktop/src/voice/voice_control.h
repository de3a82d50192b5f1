// The voice part of AppState: the status the pages were last told, the
// prepared recogniser and the running listening run.
//
// These are plain records; the operations on them (voice_commands.h) hold
// AppState's voice_control lock only to read or replace a field, never while
// a tracker is called, a thread is started or joined, or an event is sent.
//
// Thread safety: reached only under AppState::voice_control's mutex, except a
// Listener taken out of the slot, which then belongs to the thread that took it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tracker/tracker.h"
#include "voice/voice_status.h"

namespace vellora {

// The recogniser built by the last successful preparation.
struct PreparedVoice {
  std::string script_id;  // the id the preparation was asked for
  std::string body;       // the script body the tracker was built from, as loaded
  SharedTracker tracker;
};

// One listening run: its stop flag and its thread. Destroying a Listener
// stops its thread and waits for it, so a run can never be left going
// without a way to stop it.
class Listener {
 public:
  Listener(std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
      : stop_(std::move(stop)), thread_(std::move(thread)) {}
  Listener(Listener&&) noexcept = default;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { stop_and_join(); }

  // Sets the stop flag (relaxed) and waits until the thread has ended;
  // returns at once when it already has.
  void stop_and_join() noexcept;
  // Whether a stop has been asked for; any thread.
  bool stop_requested() const noexcept { return stop_ && stop_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

struct VoiceControl {
  VoiceStatus status;                     // starts Idle
  std::optional<PreparedVoice> prepared;  // once set, only ever replaced
  std::optional<Listener> listener;       // the run started last and not yet taken
};

}  // namespace vellora
