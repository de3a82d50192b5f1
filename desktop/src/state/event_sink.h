// Where back-end events go: to every page, or to the page of one window.
//
// The desktop shell implements it over the real web views; tests record what
// was sent. Payloads are JSON texts.
//
// Thread safety: implementations may be called from any thread; delivery to
// the pages happens on the main loop.
#pragma once

#include <string>
#include <string_view>

namespace vellora {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Sends `event` with `payload_json` to every listener in every window.
  // Never fails: a delivery failure is dropped.
  virtual void emit_all(std::string_view event, std::string payload_json) = 0;

  // Sends `event` to the listeners of the window labelled `label` only.
  virtual void emit_to(std::string_view label, std::string_view event,
                       std::string payload_json) = 0;
};

}  // namespace vellora
