// The desktop layer on a real display: both windows with test pages, the
// command channel, events, refusals, links, page logs and window state.
//
// The application runs once per process, before the tests look at what it
// recorded; a second run checks that the saved window state is applied.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/json/json.h"
#include "platform/shell/app.h"
#include "platform/shell/window_state.h"

namespace vellora::shell::test {
// Runs the shell twice before any test starts and lets the tests only inspect what was left in one
// shared record. During the first run the hooks, timers and the pages' own "report" commands fill
// that record, until the main page sends "main_done" and the application exits. The state file
// written by then is read back, and a second run over the same directories records the geometry it
// restores. The runs must keep this order, since the second depends on the file of the first.
AssetTable test_pages();
}

namespace vellora::shell {
namespace {

// Verdict of one check made by page script, delivered by the "report" command.
struct Report {
  bool ok = false;
  std::string detail;
};

// The defaults are failing values: an exit code of -1 or an overlay visible at set-up fails its
// test if the run never got far enough to overwrite it.
struct Recorded {
  int exit_code = -1;
  std::map<std::string, Report> reports;
  std::vector<std::string> opened_links;
  std::vector<std::pair<std::string, PageLogRecord>> page_logs;
  bool main_exists = false;
  bool overlay_exists = false;
  bool overlay_visible_at_setup = true;
  std::optional<Monitor> monitor;
  std::string window_state_text;
  bool bad_accelerator_refused = false;
  std::vector<std::string> menu_labels;
  std::vector<std::string> menu_events;
  bool check_item_toggled = false;
  std::vector<std::string> close_requests;
  bool overlay_kept_after_close = false;
  // Second run
  int second_exit_code = -1;
  gint restored_width = 0, restored_height = 0, restored_x = 0, restored_y = 0;
};

// Not reset between the runs; the second one writes only the restored geometry and its own exit
// code.
Recorded recorded;
// Must be set before test_environment() or state_file() is called, as both build their paths from
// it.
std::filesystem::path home;

// Both runs use this context. Its 900 by 600 main window differs from the 820 by 560 saved later,
// so finding the latter in the second run shows that saved state won over the configuration.
Context test_context() {
  Context c;
  c.identity = {"Vellora", "0.1.2", "app.vellora.desktop"};
  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Vellora";
  main.size = {900, 600};
  // Has to stay below the 820 by 560 that "main_done" asks for, or GTK would not grant that size.
  main.min_size = LogicalSize{760, 520};
  WindowConfig overlay;
  overlay.label = "overlay";
  overlay.page = "overlay.html";
  overlay.title = "Vellora";
  overlay.size = {640, 220};
  overlay.min_size = LogicalSize{320, 120};
  overlay.visible = false;
  overlay.decorations = false;
  overlay.transparent = true;
  overlay.always_on_top = true;
  overlay.visible_on_all_workspaces = true;
  overlay.skip_taskbar = true;
  overlay.maximizable = false;
  c.windows = {main, overlay};
  // Without 'unsafe-eval' in script-src the page may not call eval, which the csp_blocks_eval
  // report relies on.
  c.security.directives = {"default-src 'self'", "script-src 'self'", "connect-src 'none'"};
  c.permissions.windows = {"main", "overlay"};
  // Pages check both sides of this list: one framework command left out of it must be refused, and
  // a listed window action must work.
  c.permissions.commands = {"plugin:event|listen", "plugin:event|unlisten", "plugin:log|log",
                            "plugin:window|start_dragging", "plugin:window|toggle_maximize"};
  c.assets = test::test_pages();
  return c;
}

// Keeps the real environment except for the home, data and config directories, so the runs neither
// read nor change the user's own window state.
PathEnvironment test_environment() {
  PathEnvironment env = current_path_environment();
  env.xdg_data_home = (home / "data").string();
  env.xdg_config_home = (home / "config").string();
  env.home = home.string();
  return env;
}

// The directory name repeats the identifier in test_context(); change both together.
std::filesystem::path state_file() {
  return home / "config" / "app.vellora.desktop" / ".window-state.json";
}

// Runs `work` on the main loop after `ms` milliseconds.
void after(guint ms, AppHandle app, std::function<void(AppHandle&)> work) {
  // Carries the handle and the work through GLib's single untyped data pointer.
  struct Pending {
    AppHandle app;
    std::function<void(AppHandle&)> work;
  };
  // The unary plus turns each lambda into the plain function pointer that the C interface takes.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->work(pending->app);
        // Makes the timer fire once. Removing the source also runs the destroy notify below, which
        // frees `pending` only after the work has returned.
        return G_SOURCE_REMOVE;
      },
      new Pending{std::move(app), std::move(work)},
      +[](gpointer data) { delete static_cast<Pending*>(data); });
}

// Returns true for a command it took and false for one it does not know, which the unknown_command
// report covers.
bool handle_command(AppHandle& app, Invocation& call) {
  if (call.command == "echo") {
    call.responder.resolve(json::to_compact(call.args));
  } else if (call.command == "fail") {
    call.responder.reject("That script no longer exists.");
  } else if (call.command == "throw") {
    // Leaves without touching the responder; the page must get an answer all the same.
    throw std::runtime_error("the handler gave up");
  } else if (call.command == "report") {
    const json::Value* name = call.args.find("name");
    const json::Value* ok = call.args.find("ok");
    const json::Value* detail = call.args.find("detail");
    // A missing or wrongly typed "ok" counts as a failure, and a missing detail becomes empty
    // text.
    Report r{ok && ok->is_bool() && ok->as_bool(),
             detail && detail->is_string() ? detail->as_string() : ""};
    // A second report under the same name replaces the first; one without a name is filed under
    // "?".
    recorded.reports[name && name->is_string() ? name->as_string() : "?"] = r;
    call.responder.resolve("null");
  } else if (call.command == "fire") {
    std::string to = call.args.find("to")->as_string();
    std::string payload = json::to_compact(*call.args.find("payload"));
    // Any target other than "all" is taken as the label of one window.
    if (to == "all") {
      app.emit_all("ping", payload);
    } else {
      app.emit_to(to, "ping", payload);
    }
    call.responder.resolve("null");
  } else if (call.command == "main_done") {
    // Answered first, because the timers below end the application: the geometry changes after 500
    // ms and the exit follows 500 ms later.
    call.responder.resolve("null");
    // Give the overlay page time to report, then leave a known geometry.
    after(500, app, [](AppHandle& handle) {
      if (auto main = handle.get_window("main")) {
        // The window state test expects exactly this size, both in the saved file and after the
        // second run.
        gtk_window_resize(main->gtk_window(), 820, 560);
        gtk_window_move(main->gtk_window(), 30, 40);
      }
      // Resizing and moving are only requests to the window system; the pause lets them take
      // effect before the geometry is saved at exit.
      after(500, handle, [](AppHandle& h) { h.exit(0); });
    });
  } else {
    return false;
  }
  return true;
}

// Installs a menu like the application's and chooses two of its items.
void check_menu(AppHandle& app) {
  Menu bad{{Submenu{"File", {MenuItem::normal("x", "X", true, "hyper+x")}}}};
  // A result converts to false on error, so the negation records a refusal.
  recorded.bad_accelerator_refused = !app.set_menu(bad);
  Menu menu{{
      Submenu{"Vellora",
              {MenuItem::predefined(StandardItem::About, "About Vellora"), MenuItem::separator(),
               MenuItem::normal("check-updates", "Check for Updates…", true),
               MenuItem::check("auto-updates", "Check for Updates Automatically", true, true),
               MenuItem::separator(), MenuItem::predefined(StandardItem::Services),
               MenuItem::separator(), MenuItem::predefined(StandardItem::Hide),
               MenuItem::predefined(StandardItem::HideOthers),
               MenuItem::predefined(StandardItem::ShowAll), MenuItem::separator(),
               MenuItem::normal("quit", "Quit Vellora", true, "cmd+q")}},
      Submenu{
          "Window",
          {MenuItem::predefined(StandardItem::Minimize), MenuItem::predefined(StandardItem::Zoom),
           MenuItem::predefined(StandardItem::CloseWindow)}},
  }};
  // Leaving early here or below keeps the recorded labels and events empty, which the menu test
  // then reports.
  if (!app.set_menu(menu)) return;
  app.on_menu_event([](AppHandle&, const std::string& id) {
    // Recorded before the throw, so the failing call still shows up in the list.
    recorded.menu_events.push_back(id);
    // The shell survives a handler that throws.
    if (id == "check-updates") throw std::runtime_error("the menu handler gave up");
  });
  auto main = app.get_window("main");
  if (!main) return;
  // The window's only child is a box, and the menu bar is expected as its first row.
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(main->gtk_window()));
  GList* rows = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* bar = rows ? GTK_WIDGET(rows->data) : nullptr;
  // Frees only the list cells; the widgets still belong to their container.
  g_list_free(rows);
  if (bar == nullptr || !GTK_IS_MENU_BAR(bar)) return;
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* first = GTK_WIDGET(tops->data);
  g_list_free(tops);
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(first));
  GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
  for (GList* i = items; i != nullptr; i = i->next) {
    GtkMenuItem* item = GTK_MENU_ITEM(i->data);
    const char* label = GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(item);
    recorded.menu_labels.emplace_back(label ? label : "?");
    std::string text = label ? label : "";
    // Activation calls the menu handler before it returns, so the events are recorded in the order
    // of the items.
    if (text == "Check for Updates…") gtk_menu_item_activate(item);
    if (text == "Check for Updates Automatically") {
      gtk_menu_item_activate(item);
      // The item starts checked, so being inactive now means that activation flipped it.
      recorded.check_item_toggled = !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    }
  }
  g_list_free(items);
  // The quit key works in the window without a menu bar too.
  if (auto overlay = app.get_window("overlay")) {
    // The menu's "cmd+q" answers to Control+Q here. Activating the accelerator directly needs no
    // key event or focus, so it works while the overlay is hidden. The handler only records
    // "quit"; the application keeps running.
    gtk_accel_groups_activate(G_OBJECT(overlay->gtk_window()), GDK_KEY_q, GDK_CONTROL_MASK);
  }
}

// Returns 0 when the main page finishes, 2 when the build fails and 3 when the time limit in
// set-up strikes.
int first_run() {
  Builder builder;
  builder.dialogs()
      .link_opener([](const std::string& uri) { recorded.opened_links.push_back(uri); })
      .window_state()
      .path_environment(test_environment())
      .setup([](AppHandle& app) -> Result<void, Error> {
        auto main = app.get_window("main");
        auto overlay = app.get_window("overlay");
        recorded.main_exists = main.has_value();
        recorded.overlay_exists = overlay.has_value();
        // Runs before the overlay has been shown, so this records the configured visibility.
        if (overlay) {
          recorded.overlay_visible_at_setup = overlay->is_visible();
          auto monitor = overlay->primary_monitor();
          if (monitor) recorded.monitor = *monitor;
        }
        // Time limit: if "main_done" never arrives, the run ends with code 3 and fails the exit
        // code check instead of hanging.
        after(60000, app, [](AppHandle& handle) { handle.exit(3); });
        check_menu(app);
        // Moves the overlay while it is hidden, then asks it to close; the window event handler
        // below refuses the close and hides it.
        if (overlay) {
          (void)overlay->set_position({123, 45});
          (void)overlay->close();
        }
        // Looks a little later, once the loop has had time to deal with the close request.
        after(100, app, [](AppHandle& handle) {
          auto kept = handle.get_window("overlay");
          recorded.overlay_kept_after_close = kept.has_value() && !kept->is_visible();
        });
        return {};
      })
      .on_window_event([](AppHandle&, Window& window, WindowEvent& event) {
        if (event.kind != WindowEvent::Kind::CloseRequested) return;
        recorded.close_requests.push_back(window.label());
        // Only the overlay is kept; a close request for the main window would be recorded and then
        // go ahead.
        if (window.label() == "overlay") {
          event.prevent_close();
          (void)window.hide();
        }
      })
      .invoke_handler(handle_command)
      .on_page_log([](std::string_view label, const PageLogRecord& record) {
        // The label is a view, so it is copied into a string that outlives the call.
        recorded.page_logs.emplace_back(std::string(label), record);
      });
  auto app = builder.build(test_context());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().text().c_str());
    return 2;
  }
  return app->run([](AppHandle&, const RunEvent&) {});
}

// Starts a fresh application on the directories left by the first run. It installs no command or
// log handler, so its pages cannot alter the earlier reports and logs.
int second_run() {
  Builder builder;
  builder.window_state()
      .path_environment(test_environment())
      .setup([](AppHandle& app) -> Result<void, Error> {
        // Waits for the window to be mapped and placed before measuring it.
        after(300, app, [](AppHandle& handle) {
          if (auto main = handle.get_window("main")) {
            gtk_window_get_size(main->gtk_window(), &recorded.restored_width,
                                &recorded.restored_height);
            gtk_window_get_position(main->gtk_window(), &recorded.restored_x, &recorded.restored_y);
          }
          handle.exit(0);
        });
        return {};
      });
  auto app = builder.build(test_context());
  if (!app) return 2;
  return app->run([](AppHandle&, const RunEvent&) {});
}

// Needs a display, and must finish before any test body reads the record.
void run_application() {
  home = std::filesystem::temp_directory_path() / ("shell-gui-" + std::to_string(::getpid()));
  // An earlier process with the same id may have left a directory behind, and its saved state
  // would spoil the first run.
  std::filesystem::remove_all(home);
  recorded.exit_code = first_run();
  std::ifstream in(state_file());
  std::ostringstream text;
  text << in.rdbuf();
  // Taken before the second run, which saves its own window state at exit.
  recorded.window_state_text = text.str();
  recorded.second_exit_code = second_run();
  std::filesystem::remove_all(home);
}

// Null means that the page never reported, as distinct from a report of failure.
const Report* report(const std::string& name) {
  auto found = recorded.reports.find(name);
  return found == recorded.reports.end() ? nullptr : &found->second;
}

// A macro, so that failures point at the calling test and the assertion returns from that test
// when the report is missing.
#define EXPECT_REPORT_OK(name)                         \
  do {                                                 \
    const Report* r = report(name);                    \
    ASSERT_NE(r, nullptr) << "no report " << (name);   \
    EXPECT_TRUE(r->ok) << (name) << ": " << r->detail; \
  } while (false)

TEST(ShellGui, BothWindowsExistFromStartUp) {
  EXPECT_EQ(recorded.exit_code, 0);
  EXPECT_TRUE(recorded.main_exists);
  EXPECT_TRUE(recorded.overlay_exists);
  EXPECT_FALSE(recorded.overlay_visible_at_setup);
  EXPECT_REPORT_OK("overlay_ready");
  // Stops here if no monitor was found, since the lines below read through the optional.
  ASSERT_TRUE(recorded.monitor.has_value());
  EXPECT_EQ(recorded.monitor->scale_factor, 1);
  EXPECT_GT(recorded.monitor->size.width, 0u);
}

TEST(ShellGui, MenuBarWithoutTheStandardItemsLinuxLacks) {
  EXPECT_TRUE(recorded.bad_accelerator_refused);
  // Services, Hide, HideOthers and ShowAll are left out, and the three separators around them
  // shrink to one: twelve items go in, six come out.
  EXPECT_EQ(recorded.menu_labels,
            (std::vector<std::string>{"About Vellora", "-", "Check for Updates…",
                                      "Check for Updates Automatically", "-", "Quit Vellora"}));
  // The two later entries also show that the exception thrown for "check-updates" did not stop
  // menu handling.
  EXPECT_EQ(recorded.menu_events,
            (std::vector<std::string>{"check-updates", "auto-updates", "quit"}));
  EXPECT_TRUE(recorded.check_item_toggled);
}

TEST(ShellGui, ACloseRequestCanBePrevented) {
  // Comparing the whole list also shows that exit() raised no close request for the main window.
  EXPECT_EQ(recorded.close_requests, std::vector<std::string>{"overlay"});
  EXPECT_TRUE(recorded.overlay_kept_after_close);
}

TEST(ShellGui, PagesCallCommandsAndGetAnswers) {
  EXPECT_REPORT_OK("echo");
  EXPECT_REPORT_OK("command_error_is_a_string");
  EXPECT_REPORT_OK("unknown_command");
  EXPECT_REPORT_OK("a_throwing_command_is_answered");
}

TEST(ShellGui, EventsReachAllWindowsOrOne) {
  EXPECT_REPORT_OK("event_received");
  // Reported by the overlay's page, so it shows that the event crossed to another window.
  const Report* overlay = report("overlay_heard_ping");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->ok);
}

TEST(ShellGui, FrameworkCommandsOutsideThePermissionSetAreRefused) {
  EXPECT_REPORT_OK("refused_framework_command");
  EXPECT_REPORT_OK("allowed_window_action");
}

TEST(ShellGui, PageLogRecordsReachTheHandler) {
  EXPECT_REPORT_OK("page_log");
  // Must hold before the first record is read below.
  ASSERT_EQ(recorded.page_logs.size(), 1u);
  EXPECT_EQ(recorded.page_logs[0].first, "main");
  EXPECT_EQ(recorded.page_logs[0].second.level, 3);
  EXPECT_EQ(recorded.page_logs[0].second.message, "hello from the page");
  EXPECT_NE(recorded.page_logs[0].second.location.find("test.js"), std::string::npos)
      << recorded.page_logs[0].second.location;
}

TEST(ShellGui, PagesRunUnderTheContentSecurityPolicy) {
  EXPECT_REPORT_OK("csp_blocks_eval");
}

TEST(ShellGui, DragRegionsFollowThePressRules) {
  EXPECT_REPORT_OK("drag_press_rules");
}

TEST(ShellGui, ExternalLinksOpenWithTheSystemAndAreNotFollowed) {
  EXPECT_REPORT_OK("external_link_not_followed");
  // The recording opener stands in for the system's, so nothing is launched; the exact list also
  // rules out repeated openings.
  EXPECT_EQ(recorded.opened_links,
            (std::vector<std::string>{"https://example.com/away", "mailto:someone@example.com"}));
}

TEST(ShellGui, WindowStateIsWrittenAtExitAndAppliedAtCreation) {
  auto states = window_states_from_json(recorded.window_state_text);
  ASSERT_TRUE(states) << recorded.window_state_text;
  const WindowGeometry* main = find_window_state(*states, "main");
  ASSERT_NE(main, nullptr) << recorded.window_state_text;
  EXPECT_EQ(main->width, 820u);
  EXPECT_EQ(main->height, 560u);
  EXPECT_TRUE(main->decorated);
  const WindowGeometry* overlay = find_window_state(*states, "overlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(overlay->decorated);
  // Placed while hidden and never shown: the place still counts.
  EXPECT_EQ(overlay->x, 123);
  // Set in the set-up hook as {123, 45}, before the overlay was closed and hidden.
  EXPECT_EQ(overlay->y, 45);

  EXPECT_EQ(recorded.second_exit_code, 0);
  EXPECT_EQ(recorded.restored_width, 820);
  EXPECT_EQ(recorded.restored_height, 560);
  // Compared with the saved place rather than the requested 30, 40, because a window manager may
  // adjust a move.
  EXPECT_EQ(recorded.restored_x, main->x);
  EXPECT_EQ(recorded.restored_y, main->y);
}

}  // namespace
}  // namespace vellora::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Read after InitGoogleTest has parsed the arguments. Listing runs no test, so it skips the
  // application and works without a display.
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing) vellora::shell::run_application();
  return RUN_ALL_TESTS();
}
