/*
 * Builds the JSON array naming a changed area and passes it to the event sink for every window.
 */
#include "state/change_notice.h"

#include "platform/json/writer.h"

namespace vellora {

std::string changed_payload(std::string_view area) {
  std::string payload = "[";
  json::append_string(payload, area);
  payload += ']';
  return payload;
}

void emit_changed(EventSink& app, std::string_view area) {
  app.emit_all("changed", changed_payload(area));
}

}  // namespace vellora
