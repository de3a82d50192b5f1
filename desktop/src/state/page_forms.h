// The JSON forms in which scripts reach the pages: compact objects with
// "id", "title", "body", "updated_ms", "display_title" and "word_count", in
// this order. Nothing else of a script reaches a page.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <vector>

#include "state/script.h"

namespace vellora {

std::string serialize_script(const Script& script);

// The result of the scripts command: an array of page-facing scripts in the
// given order; "[]" when empty.
std::string serialize_script_list(const std::vector<Script>& scripts);

}  // namespace vellora
