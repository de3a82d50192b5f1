/*
 * Prepares a tracker for a script, runs and stops the listening thread, and reports each status
 * change to the pages. The prepared tracker, the listener slot and the status share one lock, so
 * the functions copy or swap what they need under it and do slow work after releasing it.
 * Preparing fills the tracker slot that listening and seeking draw on; without it, listening fails
 * and seeking changes nothing. Starting, stopping and reloading each end the previous run first.
 */
#include "voice/voice_commands.h"

#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/excerpt.h"
#include "log/log.h"
#include "platform/json/utf8.h"
#include "state/app_state.h"
#include "state/script_library.h"
#include "state/user_message.h"
#include "voice/listener.h"

namespace vellora {
namespace {

spdlog::logger& voice_log() {
  return log::logger(log::Target::Voice);
}

// Whole milliseconds since `start`, truncated.
long long elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Builds the tracker on the blocking pool and waits for it. None when the
// job ended without a result (it threw, or the pool dropped it).
std::optional<Result<SharedTracker>> load_on_blocking_pool(const VoiceHost& host,
                                                           std::string model_dir,
                                                           std::string body) {
  // Held through a shared pointer because a std::promise cannot be copied, while the pointer lets
  // both this function and the job reach it.
  auto promise = std::make_shared<std::promise<Result<SharedTracker>>>();
  std::future<Result<SharedTracker>> done = promise->get_future();
  try {
    host.run_blocking(
        [promise, model_dir = std::move(model_dir), body = std::move(body)]() mutable {
          // An error that create returns travels as an ordinary value; only an exception takes the
          // other branch, which get() rethrows below and which ends as none.
          try {
            promise->set_value(Tracker::create(std::move(model_dir), std::move(body)));
          } catch (...) {
            promise->set_exception(std::current_exception());
          }
        });
    // Only the job holds the promise now: dropping it unrun breaks the promise.
    promise.reset();
    return done.get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void set_voice_status(AppState& state, EventSink& events, VoiceStatus status) {
  // Serialized first, because the next line moves the status away.
  std::string payload = serialize_voice_status(status);
  // The lock is a temporary that ends with this statement, so the event is sent without it.
  state.voice_control.lock()->status = std::move(status);
  events.emit_all(kVoiceEvent, std::move(payload));
}

void take_listener(Guarded<VoiceControl>& voice_control) {
  // The lock ends with this statement, before the join. Joining under it could deadlock, since a
  // listening thread takes the same lock to publish a microphone failure.
  std::optional<Listener> taken = std::exchange(voice_control.lock()->listener, std::nullopt);
  if (taken) taken->stop_and_join();
}

void stop_listening(AppState& state, EventSink& events) {
  take_listener(state.voice_control);
  voice_log().info("paused");
  // Read after the join, so a microphone failure published by the ending thread is already visible
  // and is not overwritten with Ready.
  const bool listening = state.voice_control.lock()->status.state == VoiceStatus::State::Listening;
  if (listening) set_voice_status(state, events, VoiceStatus::ready());
}

Result<void, std::string> prepare_voice(const std::shared_ptr<const VoiceHost>& host,
                                        std::string_view script_id) {
  AppState& state = *host->state;
  Result<Script> script = load_script(*state.paths, script_id);
  // Returns before the listener or status is touched, so a script that can't be loaded leaves a
  // current run going.
  if (!script) return fail(user_message(std::move(script).error()));

  {
    auto control = state.voice_control.lock();
    // The body is compared too, so an edited script under the same id gets a new tracker. A full
    // match leaves a running listener alone.
    if (control->prepared && control->prepared->script_id == script_id &&
        control->prepared->body == script->body) {
      return {};
    }
  }
  take_listener(state.voice_control);
  set_voice_status(state, *host->events, VoiceStatus::loading());

  std::string model_dir = json::to_utf8_lossy(state.model_dir.native());
  // Copied, because the original body is moved into the prepared slot once the tracker is built.
  std::string body = script->body;
  const auto started = std::chrono::steady_clock::now();
  std::optional<Result<SharedTracker>> built =
      load_on_blocking_pool(*host, std::move(model_dir), std::move(body));
  if (!built) return fail(std::string(kVoiceUnavailable));
  if (!*built) {
    std::string message = user_message(std::move(*built).error());
    set_voice_status(state, *host->events, VoiceStatus::failed(message));
    return fail(std::move(message));
  }

  voice_log().info("recogniser loaded for script {} in {} ms", excerpt(script_id),
                   elapsed_ms(started));
  std::optional<PreparedVoice> previous;
  {
    auto control = state.voice_control.lock();
    // Swaps under the lock. When two preparations overlap, the one that reaches this point last
    // keeps the slot.
    previous = std::exchange(
        control->prepared,
        PreparedVoice{std::string(script_id), std::move(script->body), std::move(**built)});
  }
  // The old tracker (and its speech model) goes here, outside the lock.
  previous.reset();
  set_voice_status(state, *host->events, VoiceStatus::ready());
  return {};
}

Result<uint32_t, std::string> voice_listen(const std::shared_ptr<const VoiceHost>& host,
                                           uint32_t offset) {
  AppState& state = *host->state;
  take_listener(state.voice_control);

  std::optional<std::pair<std::string, SharedTracker>> run;
  {
    auto control = state.voice_control.lock();
    // Copies id and tracker handle so that the seek and the thread start below run without the
    // lock.
    if (control->prepared) run.emplace(control->prepared->script_id, control->prepared->tracker);
  }
  if (!run) return fail(std::string(kVoiceUnavailable));
  auto& [script_id, tracker] = *run;

  voice_log().info("listening");
  // fetch_add gives the value before the addition, so 4 becomes 5 and 5 is returned. The number is
  // raised before the seek, so a position event stamped with 5 was begun after this point.
  const uint32_t generation = state.generation.fetch_add(1) + 1;  // wraps at 2^32
  const WordPosition at = tracker.seek(offset);
  voice_log().info("seek to offset {}: word {} (generation {})", offset, at.word, generation);

  // Shared by the listener slot, which sets it, and the thread, which polls it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> published;
  // Moves the id and tracker out of `run`, so the seek and its log line have to come earlier.
  ListenContext context{host, std::move(script_id), std::move(tracker), stop,
                        published.get_future().share()};
  std::thread thread;
  try {
    thread = std::thread(run_listener, std::move(context));
  } catch (const std::system_error&) {
    return fail(std::string(kCouldNotStartListening));
  }

  std::optional<Listener> displaced;
  {
    auto control = state.voice_control.lock();
    displaced = std::exchange(control->listener, std::nullopt);
    control->listener.emplace(std::move(stop), std::move(thread));
  }
  // Nothing else fills the slot, but a run found there is still stopped and
  // joined rather than left going; outside the lock.
  displaced.reset();
  set_voice_status(state, *host->events, VoiceStatus::listening());
  // Lets the new thread go on to open the microphone. Released before the Listening status, a
  // quick microphone failure could be overwritten by it.
  published.set_value();
  return generation;
}

// Leaves the listener slot untouched, so a current run is neither stopped nor restarted by a seek.
uint32_t voice_seek(AppState& state, uint32_t offset) {
  std::optional<SharedTracker> tracker;
  {
    auto control = state.voice_control.lock();
    if (control->prepared) tracker = control->prepared->tracker;
  }
  // With nothing to move, the number stays as it is, and position events already under way keep
  // matching it.
  if (!tracker) return state.generation.load();
  const uint32_t generation = state.generation.fetch_add(1) + 1;
  const WordPosition at = tracker->seek(offset);
  voice_log().info("seek to offset {}: word {} (generation {})", offset, at.word, generation);
  return generation;
}

VoiceStatus voice_status(AppState& state) {
  return state.voice_control.lock()->status;
}

}  // namespace vellora
