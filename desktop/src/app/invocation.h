// One call of an application command from a page, and the means to answer it.
//
// The shell builds an Invocation for every call a page makes and hands it to
// dispatch_invoke; tests build them directly.
//
// Thread safety: an Invocation belongs to one thread at a time. It may be moved
// to a task (voice_prepare answers from the asynchronous run time); the
// responder's sink must then accept an answer from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/value.h"

namespace vellora::app {

// What a call resolves with: a JSON result, or (ok false) the error value, which
// in this application is always a JSON string holding one sentence.
struct Answer {
  bool ok = false;
  std::string json;

  bool operator==(const Answer&) const = default;
};

// The error value of a failed call, as JSON text.
struct InvokeError {
  std::string json;
};

// Turns a user sentence into the call's error: the sentence as a JSON string.
InvokeError invoke_error(std::string_view sentence);

// Answers one call exactly once; later answers are dropped.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(std::string result_json);
  void reject(InvokeError error);
  // Fails the call with `sentence` as a JSON string.
  void reject_with(std::string_view sentence) { reject(invoke_error(sentence)); }

  bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

// Arguments that arrived as raw bytes instead of JSON.
struct RawPayload {
  std::vector<uint8_t> bytes;
};

using InvokeBody = std::variant<json::Value, RawPayload>;

struct Invocation {
  std::string command;
  // The pages send an object keyed by argument name ({} when there are none).
  InvokeBody args = json::Value(json::Object{});
  // Label of the web-view window of the calling web view; absent when the web
  // view does not belong to a web-view window.
  std::optional<std::string> window_label;
  Responder responder;
};

}  // namespace vellora::app
