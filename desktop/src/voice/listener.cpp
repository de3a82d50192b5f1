/*
 * Runs one listening thread from microphone to page events. It waits until the starter has
 * published its status, opens the microphone, then repeats short passes that feed captured samples
 * to the tracker. Changed text goes to the log and a moved position goes out as an event,
 * independently of each other. The stop flag, shared with whoever ends the run, finishes the loop.
 */
#include "voice/listener.h"

#include <pthread.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "log/log.h"
#include "platform/json/writer.h"
#include "state/app_state.h"
#include "voice/voice_commands.h"

namespace vellora {
namespace {

constexpr auto kPass = std::chrono::milliseconds(20);

}  // namespace

std::string serialize_position_event(const PositionEvent& event) {
  std::string out = "{\"script_id\":";
  json::append_string(out, event.script_id);
  out += ",\"word\":" + std::to_string(event.word);
  out += ",\"offset\":" + std::to_string(event.offset);
  out += ",\"generation\":" + std::to_string(event.generation);
  out += '}';
  return out;
}

namespace {

void listen(ListenContext& context) {
  // wait() also returns when the promise is destroyed unset, and unlike get() it does not throw
  // then.
  context.published.wait();
  const VoiceHost& app = *context.app;
  AppState& state = *app.state;

  Result<MicCapture, std::string> opened = app.open_microphone();
  if (!opened) {
    set_voice_status(state, *app.events, VoiceStatus::mic_failed(std::move(opened).error()));
    return;
  }
  // Closed when this returns, before run_listener drops the context.
  MicCapture mic = std::move(opened).value();
  // A stop may have been requested while the microphone was opening; this skips the first pass.
  if (context.stop->load(std::memory_order_relaxed)) return;

  spdlog::logger& log = log::logger(log::Target::Voice);
  std::string last_heard;
  for (;;) {
    // sleep_for resumes after a signal for the time left.
    std::this_thread::sleep_for(kPass);
    std::vector<float> samples = mic.take_16k();
    if (!samples.empty()) {
      // Read before the push, so a seek that raises the number during the push leaves this event
      // with the older generation.
      const uint32_t generation = state.generation.load();
      const auto started = std::chrono::steady_clock::now();
      const std::optional<WordPosition> moved = context.tracker.push_samples(samples);
      std::string heard = context.tracker.heard_text();
      if (heard != last_heard) {
        const WordPosition at = context.tracker.position();
        if (log.should_log(spdlog::level::info)) {
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
          log.info("heard ({} ms) at word {}{}: {}", ms, at.word, moved ? ", moved" : "", heard);
        }
        last_heard = std::move(heard);
      }
      if (moved) {
        app.events->emit_all(
            kPositionEvent,
            serialize_position_event({context.script_id, moved->word, moved->offset, generation}));
      }
    }
    // Tested after the work, so a stop set during the sleep still lets this pass push its samples
    // and send its event.
    if (context.stop->load(std::memory_order_relaxed)) break;
  }
}

}  // namespace

void run_listener(ListenContext context) {
  pthread_setname_np(pthread_self(), "listen");
  // An exception leaving a thread's function would call std::terminate and end the process.
  try {
    listen(context);
  } catch (...) {
    // A run that fails ends like a stopped one: whoever joins it learns nothing.
  }
}

}  // namespace vellora
