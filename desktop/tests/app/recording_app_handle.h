// An application handle for command tests: no GTK. It keeps windows as plain
// records, and writes every event and window operation into one journal, in
// the order they happened, e.g.
//   "emit_to overlay float \"A\"", "show overlay", "focus overlay",
//   "hide overlay", "emit_all float null", "position overlay 436,8", "exit 0".
//
// Thread safety: events may be sent from any thread (the journal is locked);
// everything else from the test's thread.
#pragma once

#include <fmt/format.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_handle.h"

namespace vellora::app::testing {

struct FakeWindow {
  bool visible = false;
  bool focused = false;
  std::optional<LogicalPosition> position;
  // Failures to simulate: the framework's error text, when set.
  std::optional<std::string> show_error;
  std::optional<std::string> size_error;
  // In physical pixels. At the default monitor's scale of 2.0 this is 640 x 220 logical.
  PhysicalSize outer_size{1280, 440};
};

// The payload is JSON text: no value is the word null, and a string keeps its quotes and escapes.
struct SentEvent {
  std::string target;  // "*" for every window, else the label
  std::string event;
  std::string payload;

  bool operator==(const SentEvent&) const = default;
};

// Must be owned by a std::shared_ptr, because clone() returns shared_from_this(), which throws
// std::bad_weak_ptr for an object that no shared_ptr owns.
class RecordingAppHandle : public AppHandle,
                           public std::enable_shared_from_this<RecordingAppHandle> {
 public:
  RecordingAppHandle() {
    windows["main"].visible = true;
    // Indexing the map creates the entry, so the overlay exists but starts hidden. Erasing an
    // entry is how a test makes a window disappear.
    windows["overlay"];
  }

  // --- what the test arranges ---
  std::map<std::string, FakeWindow, std::less<>> windows;
  // Physical size with its scale factor: 3024 x 1964 at 2.0 is 1512 x 982 logical. Without a
  // value, primary_monitor() succeeds and reports no monitor, unlike monitor_error, which makes it
  // fail.
  std::optional<MonitorInfo> monitor = MonitorInfo{0, 0, 3024, 1964, 2.0};
  std::optional<std::string> monitor_error;
  std::filesystem::path data_folder;
  std::filesystem::path config_folder;
  updater::UpdaterConfig updater_settings{.current_version = "0.1.2"};
  std::filesystem::path resource_folder = "/opt/vellora/resources";
  std::optional<std::string> path_error;  // every path query fails with it
  std::optional<std::string> menu_error;

  // --- what the code did ---
  std::vector<std::string> journal() const {
    // The result is a copy made under the lock, so a test can go through it while other threads
    // keep sending.
    std::lock_guard lock(mutex_);
    return journal_;
  }
  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<SentEvent> events_named(std::string_view name) const {
    std::vector<SentEvent> out;
    // Walks the copy that events() returns, so the lock isn't held while the matches are
    // collected.
    for (auto& e : events()) {
      if (e.event == name) out.push_back(e);
    }
    return out;
  }
  // Lets a test put its own lines (e.g. answers) between the recorded ones.
  void record(std::string line) { note(std::move(line)); }
  // Forgets lines and events only. Windows, exit code, restarts, dialogs and tasks keep their
  // values, so a test can clear the journal after its preparation and still rely on the state.
  void clear_journal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
    events_.clear();
  }
  std::optional<MenuBar> installed_menu;
  MenuHandler menu_handler;
  std::optional<int> exit_code;
  int restarts = 0;
  std::vector<std::pair<std::string, std::string>> dialogs;
  std::shared_ptr<AppState> managed;
  // Tasks handed to spawn(); run_tasks() runs them on the test's thread.
  std::deque<std::function<void()>> tasks;
  void run_tasks() {
    while (!tasks.empty()) {
      // The task leaves the queue before it runs, so it may call spawn() itself. The new task goes
      // to the back and runs in this same loop, which ends only when no task is left.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }

  // --- EventSink ---
  void emit_all(std::string_view event, std::string payload_json) override {
    // Both lists are filled under one lock, so they agree on the order of events from different
    // threads. The journal line is formatted first because the payload is moved away afterwards.
    std::lock_guard lock(mutex_);
    journal_.push_back(fmt::format("emit_all {} {}", event, payload_json));
    events_.push_back({"*", std::string(event), std::move(payload_json)});
  }
  // The label isn't checked against the windows: an event for a missing window is recorded like
  // any other.
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    journal_.push_back(fmt::format("emit_to {} {} {}", label, event, payload_json));
    events_.push_back({std::string(label), std::string(event), std::move(payload_json)});
  }

  // --- windows ---
  bool has_window(std::string_view label) override { return windows.contains(label); }
  FrameworkResult<void> show_window(std::string_view label) override {
    auto* window = find(label);
    if (!window) return missing(label);
    // Both failures return before anything changes, so a failed show leaves visibility and journal
    // untouched.
    if (window->show_error) return FrameworkError{*window->show_error};
    window->visible = true;
    note(fmt::format("show {}", label));
    return {};
  }
  FrameworkResult<void> hide_window(std::string_view label) override {
    auto* window = find(label);
    if (!window) return missing(label);
    window->visible = false;
    // A hidden window can't keep the focus, so a later check of focused doesn't see the value from
    // before the hide.
    window->focused = false;
    note(fmt::format("hide {}", label));
    return {};
  }
  FrameworkResult<void> focus_window(std::string_view label) override {
    auto* window = find(label);
    if (!window) return missing(label);
    window->focused = true;
    note(fmt::format("focus {}", label));
    return {};
  }
  FrameworkResult<void> set_window_position(std::string_view label,
                                            LogicalPosition position) override {
    auto* window = find(label);
    if (!window) return missing(label);
    window->position = position;
    note(fmt::format("position {} {},{}", label, position.x, position.y));
    return {};
  }
  // Queries like this one write no journal line, so code may ask as often as it likes without
  // changing what a test expects.
  FrameworkResult<PhysicalSize> window_outer_size(std::string_view label) override {
    auto* window = find(label);
    if (!window) return missing(label);
    if (window->size_error) return FrameworkError{*window->size_error};
    return window->outer_size;
  }
  FrameworkResult<std::optional<MonitorInfo>> primary_monitor(std::string_view label) override {
    if (!find(label)) return missing(label);
    if (monitor_error) return FrameworkError{*monitor_error};
    return monitor;
  }

  updater::UpdaterConfig updater_config() override { return updater_settings; }

  // --- paths ---
  FrameworkResult<std::filesystem::path> data_dir() override { return path_or(data_folder); }
  FrameworkResult<std::filesystem::path> config_dir() override { return path_or(config_folder); }
  FrameworkResult<std::filesystem::path> resource_dir() override {
    return path_or(resource_folder);
  }
  FrameworkResult<std::filesystem::path> executable_path() override {
    // Derived from the resource folder: /opt/vellora/resources gives /opt/vellora/bin/vellora. A
    // test that moves resource_folder moves the executable with it.
    return path_or(resource_folder.parent_path() / "bin" / "vellora");
  }

  // --- state, menu, dialogs, tasks ---
  void manage_state(std::shared_ptr<AppState> state) override {
    // The first state wins and later ones are dropped, so a pointer from state() stays valid for
    // the life of the handle unless a test replaces managed itself.
    if (!managed) managed = std::move(state);
  }
  AppState* state() override { return managed.get(); }
  FrameworkResult<void> set_app_menu(const MenuBar& menu) override {
    // A failure keeps the menu that was installed before, or none.
    if (menu_error) return FrameworkError{*menu_error};
    installed_menu = menu;
    return {};
  }
  void on_menu_event(MenuHandler handler) override { menu_handler = std::move(handler); }
  void show_message_dialog(std::string_view title, std::string_view text) override {
    dialogs.emplace_back(std::string(title), std::string(text));
  }
  // Nothing runs here, so a test can count the tasks before it decides to run them. The queue has
  // no lock and belongs to the test's thread.
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  std::shared_ptr<AppHandle> clone() override { return shared_from_this(); }
  // Only records the code. The process goes on, so statements after a call to exit() still run in
  // tests.
  void exit(int code) override {
    exit_code = code;
    note(fmt::format("exit {}", code));
  }
  void restart() override { ++restarts; }

 private:
  // Null when the window is missing. The pointer refers into the map and holds until that entry is
  // erased. The map's std::less<> lets a string_view be looked up without building a string.
  FakeWindow* find(std::string_view label) {
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : &found->second;
  }
  static FrameworkError missing(std::string_view label) {
    return {fmt::format("window `{}` no longer exists", label)};
  }
  FrameworkResult<std::filesystem::path> path_or(const std::filesystem::path& path) {
    if (path_error) return FrameworkError{*path_error};
    return path;
  }
  // Takes the lock itself, so it must not be called while mutex_ is held: the mutex isn't
  // recursive. The emit methods hold it already and therefore append to the journal directly.
  void note(std::string line) {
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(line));
  }

  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> journal_;
  std::vector<SentEvent> events_;
};

}  // namespace vellora::app::testing
