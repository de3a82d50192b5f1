/*
 * Delivers a call's one answer to its sink and turns sentences into JSON errors.
 */
#include "app/invocation.h"

#include "platform/json/writer.h"

namespace vellora::app {

InvokeError invoke_error(std::string_view sentence) {
  return {json::quote(sentence)};
}

void Responder::resolve(std::string result_json) {
  if (!sink_) return;
  Sink sink = std::move(sink_);
  // Emptied before the sink runs, so an answer made from inside it is dropped.
  sink_ = nullptr;
  sink(Answer{true, std::move(result_json)});
}

void Responder::reject(InvokeError error) {
  if (!sink_) return;
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  sink(Answer{false, std::move(error.json)});
}

}  // namespace vellora::app
