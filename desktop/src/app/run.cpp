/*
 * Wires the desktop layer together and runs it. configure_builder installs logging before it
 * registers services and hooks, so whatever follows can log. run then builds the context on a
 * thread with a larger stack, turns builder and context into an application and enters the event
 * loop. The set-up hook and the run-event callback each wrap the shell's handle in a short-lived
 * ShellAppHandle, the form the rest of the application works with.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/log_outputs.h"
#include "app/setup.h"
#include "app/shell_app_handle.h"
#include "app/update_host.h"
#include "config/app_context.h"
#include "log/log.h"
#include "updater/update_install.h"

namespace vellora::app {
namespace {

// Lives on the starting thread's stack and is shared by pointer without a lock; the join orders
// the worker's writes before the reads.
struct ContextJob {
  const std::function<shell::Context()>* build;
  std::optional<shell::Context> context;
  bool failed = false;
};

void* build_context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = (*job->build)();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

spdlog::level::level_enum page_level(int level) {
  switch (level) {
    case 1: return spdlog::level::trace;
    case 2: return spdlog::level::debug;
    case 4: return spdlog::level::warn;
    case 5: return spdlog::level::err;
    // Level 3 and any number outside 1 to 5 are logged as info.
    default: return spdlog::level::info;
  }
}

void write_page_log(std::string_view label, const shell::PageLogRecord& record) {
  log::logger(log::Target::Desktop)
      .log(page_level(record.level), "{} [{} {}]", record.message, label, record.location);
}

// An unresolved log folder is passed on as nullopt, which leaves the console as the only output.
void install_logging(const shell::PathEnvironment& environment) {
  shell::PathResolver paths(std::string(config::kIdentifier), environment);
  auto log_dir = paths.log_dir();
  install_log_outputs(log_dir ? std::optional(*log_dir) : std::nullopt);
}

}  // namespace

shell::Context build_context_on_large_stack(const std::function<shell::Context()>& build) {
  ContextJob job{&build, std::nullopt, false};
  pthread_attr_t attributes;
  pthread_t thread;
  // The chain stops at the first failing step, so no thread is started without the requested stack
  // size.
  bool started = pthread_attr_init(&attributes) == 0 &&
                 pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                 pthread_create(&thread, &attributes, &build_context_thread, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  // Must come before job is read or goes out of scope, as the worker writes to it.
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

void configure_builder(shell::Builder& builder, const StartOptions& options) {
  const shell::PathEnvironment environment =
      options.paths ? *options.paths : shell::current_path_environment();
  install_logging(environment);
  if (options.paths) builder.path_environment(*options.paths);
  builder.dialogs();
  builder.link_opener(options.open_link);
  // The updater service needs no registration: its settings come with the
  // configuration (AppHandle::updater_config).
  builder.window_state();

  // setup_app reports its own error type, so only the message is carried over into the shell's
  // error.
  builder.setup([](shell::AppHandle& shell_app) -> Result<void, shell::Error> {
    ShellAppHandle app(shell_app);
    auto done = setup_app(app);
    if (!done) return shell::Error{done.error().message};
    return {};
  });
  builder.on_window_event(&handle_shell_window_event);
  builder.invoke_handler(&dispatch_shell_invoke);
  builder.on_page_log(&write_page_log);
}

int run() {
  shell::Builder builder;
  configure_builder(builder, {});

  shell::Context context = build_context_on_large_stack(&config::build_app_context);

  auto app = builder.build(std::move(context));
  if (!app) {
    log::logger(log::Target::Desktop).error("Vellora failed to start: {}", app.error().text());
    return 0;
  }
  return app->run([](shell::AppHandle& shell_app, const shell::RunEvent& event) {
    ShellAppHandle handle(shell_app);
    // The update host is made anew for each event and lasts until the end of this statement. Exit
    // is the only kind passed on as itself.
    updater::handle_run_event(*make_update_host(handle), event.kind == shell::RunEvent::Kind::Exit
                                                             ? updater::RunEvent::Exit
                                                             : updater::RunEvent::Other);
  });
}

}  // namespace vellora::app
