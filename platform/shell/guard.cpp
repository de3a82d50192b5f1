/*
 * Logs a caught exception as a GLib warning.
 */
#include "platform/shell/guard.h"

#include <glib.h>

#include <string>

#include "base/excerpt.h"

namespace vellora::shell {

void report_escaped_exception(std::string_view where, std::string_view what) noexcept {
  try {
    const std::string text = excerpt(what);
    g_warning("%.*s threw: %s", static_cast<int>(where.size()), where.data(), text.c_str());
  } catch (...) {
    // Building the text can itself throw, for instance when memory runs out, and an exception
    // leaving a noexcept function ends the process.
    g_warning("%.*s threw, and the report failed", static_cast<int>(where.size()), where.data());
  }
}

}  // namespace vellora::shell
