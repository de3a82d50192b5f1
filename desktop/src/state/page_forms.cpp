/*
 * Writes scripts as compact JSON by appending to one output string. The single form and the list
 * share append_script, so a page gets the same object from both.
 */
#include "state/page_forms.h"

#include "platform/json/json.h"

namespace vellora {
namespace {

// The member names are literals that need no escaping; text values go through append_string, and
// the two integers are written as plain decimal digits.
void append_script(std::string& out, const Script& script) {
  out += "{\"id\":";
  json::append_string(out, script.id);
  out += ",\"title\":";
  json::append_string(out, script.title);
  out += ",\"body\":";
  json::append_string(out, script.body);
  out += ",\"updated_ms\":";
  out += std::to_string(script.updated_ms);
  out += ",\"display_title\":";
  json::append_string(out, script.display_title);
  out += ",\"word_count\":";
  out += std::to_string(script.word_count);
  out += '}';
}

}  // namespace

std::string serialize_script(const Script& script) {
  std::string out;
  append_script(out, script);
  return out;
}

std::string serialize_script_list(const std::vector<Script>& scripts) {
  std::string out = "[";
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (i > 0) out += ',';
    append_script(out, scripts[i]);
  }
  out += ']';
  return out;
}

}  // namespace vellora
