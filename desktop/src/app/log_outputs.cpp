/*
 * Builds the sinks that the logging service writes to and the line format they share.
 * install_log_outputs collects the console sink first, then tries the file sink, and hands both
 * over in one call. Each sink gets a formatter of its own from make_log_formatter, because a sink
 * owns its formatter.
 */
#include "app/log_outputs.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log/log.h"

namespace vellora::app {
namespace {

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    case spdlog::level::err: return "ERROR";
    // Critical shares the name ERROR, so the output has five level names at most.
    case spdlog::level::critical: return "ERROR";
    default: return "INFO";
  }
}

// The level in capitals: INFO, WARN, ERROR, ...
class UpperLevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string_view name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  // spdlog clones the flag whenever it clones the formatter holding it; a fresh object is enough
  // because the flag has no state.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<UpperLevelFlag>();
  }
};

}  // namespace

std::unique_ptr<spdlog::formatter> make_log_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  // The flag is added first because set_pattern compiles the pattern at once and looks up custom
  // flags while doing so.
  formatter->add_flag<UpperLevelFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
  return formatter;
}

spdlog::sink_ptr make_log_file_output(const std::filesystem::path& log_dir) {
  auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
      (log_dir / kLogFileName).string(), kLogFileLimit, 1);
  sink->set_formatter(make_log_formatter());
  return sink;
}

void install_log_outputs(const std::optional<std::filesystem::path>& log_dir) {
  std::vector<spdlog::sink_ptr> outputs;
  auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  console->set_formatter(make_log_formatter());
  outputs.push_back(std::move(console));
  if (log_dir) {
    try {
      outputs.push_back(make_log_file_output(*log_dir));
    } catch (const spdlog::spdlog_ex& error) {
      // Goes to stderr directly, since the new outputs are not installed yet.
      std::fprintf(stderr, "log file unavailable: %s\n", error.what());
    }
  }
  log::set_outputs(std::move(outputs));
}

}  // namespace vellora::app
