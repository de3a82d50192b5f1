// The application's logging facility: one spdlog logger per module target,
// all writing through one shared list of outputs.
//
// Start-up sets the outputs once (set_outputs); until then records go nowhere.
// Tests attach a LogCapture to read back the records written meanwhile.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::log {

enum class Target { Desktop, State, Voice, Mic, Updater };

// "vellora_desktop", "vellora_desktop::state", ...
std::string_view target_name(Target target);

// The logger of one target; level info.
spdlog::logger& logger(Target target);

// Replaces the outputs every logger writes to.
void set_outputs(std::vector<spdlog::sink_ptr> outputs);

// Adds or removes one output beside the others.
void add_output(spdlog::sink_ptr output);
void remove_output(const spdlog::sink_ptr& output);

struct Record {
  spdlog::level::level_enum level;
  std::string target;
  std::string text;

  bool operator==(const Record&) const = default;
};

// Records every log record written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Record> records() const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace vellora::log
