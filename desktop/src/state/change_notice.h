// The "changed" event: tells the pages which stored area to fetch again.
//
// Thread safety: any thread (EventSink delivers on the main loop).
#pragma once

#include <string>
#include <string_view>

#include "state/event_sink.h"

namespace vellora {

// The payload: a one-element JSON array with the area name, e.g. ["scripts"].
std::string changed_payload(std::string_view area);

// Sends "changed" with the payload to every window. Never fails.
// Areas: "scripts", "appearance", "update".
void emit_changed(EventSink& app, std::string_view area);

}  // namespace vellora
