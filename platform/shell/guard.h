// Application code runs inside GLib's callbacks, which an exception must not
// cross: it would end the process. Every place where the shell calls the
// application catches here, logs, and goes on.
//
// Thread safety: any thread.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace vellora::shell {

// The answer of a command whose handler threw.
inline constexpr std::string_view kInternalErrorText = "Something went wrong.";

// Logs an exception that reached the shell from `where`.
void report_escaped_exception(std::string_view where, std::string_view what) noexcept;

// Runs `work`; an exception it throws is logged and dropped. True when `work`
// ended normally.
template <typename Work>
bool run_guarded(std::string_view where, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& error) {
    report_escaped_exception(where, error.what());
  } catch (...) {
    report_escaped_exception(where, "an exception of unknown type");
  }
  return false;
}

}  // namespace vellora::shell
