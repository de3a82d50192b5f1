/*
 * Keeps one logger for each target in a single registry, all writing to the same distributing
 * sink. Changing that sink's list therefore redirects every logger at once, including references
 * already handed out by logger(). LogCapture uses this to add its own sink while it lives.
 */
#include "log/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <array>

namespace vellora::log {
namespace {

// A target's numeric value is its index in loggers, so this list must name each enumerator and
// their values must run from 0 without gaps: Mic is 3 and uses loggers[3].
constexpr std::array kTargets = {Target::Desktop, Target::State, Target::Voice, Target::Mic,
                                 Target::Updater};

struct Registry {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs =
      std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::array<std::shared_ptr<spdlog::logger>, kTargets.size()> loggers;

  Registry() {
    for (Target target : kTargets) {
      auto made = std::make_shared<spdlog::logger>(std::string(target_name(target)), outputs);
      made->set_level(spdlog::level::info);
      made->flush_on(spdlog::level::info);
      loggers[static_cast<size_t>(target)] = std::move(made);
    }
  }
};

Registry& registry() {
  // Built on first use; the language makes that initialization happen once even when threads race
  // to it.
  static Registry instance;
  return instance;
}

}  // namespace

std::string_view target_name(Target target) {
  switch (target) {
    case Target::Desktop: return "vellora_desktop";
    case Target::State: return "vellora_desktop::state";
    case Target::Voice: return "vellora_desktop::voice";
    case Target::Mic: return "vellora_desktop::mic";
    case Target::Updater: return "vellora_desktop::updater";
  }
  return "vellora_desktop";
}

spdlog::logger& logger(Target target) {
  return *registry().loggers[static_cast<size_t>(target)];
}

void set_outputs(std::vector<spdlog::sink_ptr> outputs) {
  registry().outputs->set_sinks(std::move(outputs));
}

void add_output(spdlog::sink_ptr output) {
  registry().outputs->add_sink(std::move(output));
}

void remove_output(const spdlog::sink_ptr& output) {
  registry().outputs->remove_sink(output);
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 protected:
  // base_sink calls this with mutex_ already held, so locking it here would deadlock. The message
  // only refers to its text, hence the copies into strings.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    records_.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                        std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

 private:
  std::vector<Record> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  add_output(sink_);
}

LogCapture::~LogCapture() {
  remove_output(sink_);
}

std::vector<Record> LogCapture::records() const {
  return sink_->records();
}

void LogCapture::clear() {
  sink_->clear();
}

}  // namespace vellora::log
