// What voice control reaches beyond AppState: the pages' events, the
// blocking-task pool that loads recognisers, and the microphone. The command
// surface builds one from the application handle; tests build their own.
//
// Thread safety: shared read-only by the commands, the preparation task and
// every listening thread; its functions may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "mic/mic_capture.h"
#include "state/event_sink.h"

namespace vellora {

struct AppState;

struct VoiceHost {
  // Lives for the whole process (registered with the framework).
  AppState* state = nullptr;
  // Events to every page and the back end's own listeners; holding it keeps
  // the application handle alive.
  std::shared_ptr<EventSink> events;
  // Runs a job on the blocking-task pool without waiting for it. A job the
  // pool drops without running counts as a load that delivered no result.
  std::function<void(std::function<void()> job)> run_blocking;
  // Opens the default microphone, or gives the sentence for the user.
  std::function<Result<MicCapture, std::string>()> open_microphone;
};

}  // namespace vellora
