// The logging service's outputs: standard output and "Vellora.log" in the log
// folder, rotated when it reaches 40000 bytes (one older file, "Vellora.1.log",
// is kept). Lines read, in UTC:
//   [2026-12-19][03:04:05][vellora_desktop::voice][INFO] listening
//
// Thread safety: call install_log_outputs once, from the main thread, before
// anything logs; the formatter itself is used from any thread by spdlog.
#pragma once

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace vellora::app {

inline constexpr size_t kLogFileLimit = 40000;  // bytes
inline constexpr const char* kLogFileName = "Vellora.log";

std::unique_ptr<spdlog::formatter> make_log_formatter();

// The size-limited file output in `log_dir` (created when missing).
spdlog::sink_ptr make_log_file_output(const std::filesystem::path& log_dir);

// Replaces the outputs of every logger with standard output and the log file.
// Without a log folder, or when the file cannot be opened, standard output
// alone is used.
void install_log_outputs(const std::optional<std::filesystem::path>& log_dir);

}  // namespace vellora::app
