// An EventSink that records what was sent.
#pragma once

#include <string>
#include <vector>

#include "state/event_sink.h"

namespace vellora::testing {

struct SentEvent {
  std::string label;  // empty: sent to every window
  std::string event;
  std::string payload;

  bool operator==(const SentEvent&) const = default;
};

class FakeEventSink : public EventSink {
 public:
  void emit_all(std::string_view event, std::string payload_json) override {
    sent.push_back({"", std::string(event), std::move(payload_json)});
  }
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override {
    sent.push_back({std::string(label), std::string(event), std::move(payload_json)});
  }

  std::vector<SentEvent> sent;
};

}  // namespace vellora::testing
