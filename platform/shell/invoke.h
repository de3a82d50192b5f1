// One call of a command from a page, and the means to answer it.
//
// Thread safety: a Responder may be moved to and answered from any thread;
// the answer reaches the page through the main loop. Only the first answer
// counts; one left unanswered when the last copy goes is answered with an
// error so that the page's call never hangs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace vellora::shell {

class Responder {
 public:
  // Delivers (ok, JSON text) to the page; called once, on the main thread.
  using Deliver = std::function<void(bool ok, std::string json)>;

  Responder() = default;
  Responder(std::string command, Deliver deliver);
  ~Responder();
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Success with a JSON text (e.g. "null", "{\"id\":\"...\"}").
  void resolve(std::string result_json);
  // Failure with a sentence; the page's call fails with it as a string.
  void reject(std::string_view message);
  // Failure with any JSON value as the error.
  void reject_json(std::string error_json);

  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

struct Invocation {
  std::string command;  // as sent, byte for byte
  json::Value args;     // the pages always send an object
  std::string label;    // label of the calling web view's window
  Responder responder;
};

}  // namespace vellora::shell
