// The application in this process on the real GTK loop under Xvfb, with
// probe pages in place of the built pages and a temporary home.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/overlay_placement.h"
#include "app/run.h"
#include "config/app_context.h"
#include "gui_session.h"
#include "log/log.h"
#include "x11_windows.h"

namespace vellora::shell {
// Declared by hand in the namespace of its definition, which has to keep this exact signature for
// the test to link.
AssetTable e2e_probe_pages();
}

namespace vellora::e2e {
namespace {

namespace fs = std::filesystem;

// Owns one unique directory for a test's data and configuration and removes it with all its
// contents at the end. Tests declare it before calling run_app, so it outlives the application
// that writes into it.
class TempHome {
 public:
  TempHome() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vellora-e2e-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempHome() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // These two repeat the layout the application builds under the roots given by environment(). The
  // tests look there for its folders and for the window-state file.
  fs::path data() const { return path_ / "data" / "app.vellora.desktop"; }
  fs::path config() const { return path_ / "config" / "app.vellora.desktop"; }
  shell::PathEnvironment environment() const {
    return {(path_ / "data").string(), (path_ / "config").string(), path_.string(),
            path_ / "bundle" / "vellora" / "bin" / "vellora"};
  }

 private:
  fs::path path_;
};

// Exit code of a run whose drive did not end the application itself.
constexpr int kNotEndedByTheApp = 3;

// Runs the application until it exits; `drive` runs on the main loop once
// set-up is done. Returns the loop's exit code.
int run_app(const TempHome& home, std::vector<std::string>& opened,
            const std::function<void(shell::AppHandle&)>& drive) {
  shell::Builder builder;
  app::StartOptions options;
  options.paths = home.environment();
  // The recorder holds a reference to the caller's vector, which therefore has to outlive the run.
  options.open_link = [&opened](const std::string& uri) { opened.push_back(uri); };
  app::configure_builder(builder, options);
  shell::Context context = config::build_app_context();
  // Just the pages are swapped; the rest of the context is what the application itself starts
  // with.
  context.assets = shell::e2e_probe_pages();
  auto app = builder.build(std::move(context));
  EXPECT_TRUE(app.has_value()) << (app ? "" : app.error().text());
  // -1 differs from both the clean exit code 0 and kNotEndedByTheApp.
  if (!app) return -1;
  return app->run([&drive](shell::AppHandle& handle, const shell::RunEvent& event) {
    if (event.kind != shell::RunEvent::Kind::Ready) return;
    // The handle is copied so that it stays valid if the task runs after this callback has
    // returned. `drive` can stay a reference, because run_app does not return before the loop
    // ends.
    handle.run_on_main_thread([handle, &drive]() mutable {
      drive(handle);
      // Also reached when a failed ASSERT leaves the drive early, since ASSERT returns from the
      // drive alone. A failed test thus ends with code 3 instead of hanging in the loop.
      handle.exit(kNotEndedByTheApp);  // does nothing once the application ended the loop
    });
  });
}

// Polls, because the page may not have created window.probe yet: the script then yields false and
// is tried again. Once the probe exists, its `ready` promise is awaited inside the page.
bool page_ready(WebKitWebView* view) {
  return wait_until([view] {
    auto ready = run_in_page(view, "return !!(window.probe && await window.probe.ready);",
                             std::chrono::seconds(2));
    return ready.ok && ready.json == "true";
  });
}

// Folds both outcomes into one JSON value, {"ok": ...} or {"error": ...}, so a refused command
// still counts as a script that ran. `args` is pasted in as JavaScript source, which is why
// callers may write {scriptId: 'x'} with an unquoted key.
PageResult invoke(WebKitWebView* view, const std::string& command, const std::string& args = "{}") {
  return run_in_page(view, "try { return {ok: await window.__VELLORA__.invoke('" + command + "', " +
                               args + ")}; } catch (e) { return {error: e}; }");
}

// Gives the page's record as JSON text. Tests search it for a serialized notice, so the order of
// the keys and the spacing in the expected string matter.
std::string received(WebKitWebView* view) {
  return run_in_page(view, "return window.probe.received;").json;
}

// Divides the outer position by the scale factor: at scale 2, 200, 400 becomes 100, 200. If either
// value is unavailable the result is -1, -1, and a polling caller simply tries again.
app::LogicalPosition logical_position(shell::Window& window) {
  auto position = window.outer_position();
  auto scale = window.scale_factor();
  if (!position || !scale) return {-1, -1};
  return {position->x / *scale, position->y / *scale};
}

TEST(AppGui, StartsServesCommandsAndEndsWhenTheMainWindowCloses) {
  TempHome home;
  std::vector<std::string> opened;
  // Stays false if the Ready event never came or an ASSERT left the drive early.
  bool drove = false;
  const int code = run_app(home, opened, [&](shell::AppHandle& handle) {
    auto main = handle.get_window("main");
    auto overlay = handle.get_window("overlay");
    ASSERT_TRUE(main && overlay);
    ASSERT_TRUE(page_ready(main->web_view()));
    // The overlay's page has to be ready before the overlay is opened below, or it could miss the
    // notice this test expects it to record.
    ASSERT_TRUE(page_ready(overlay->web_view()));

    // Both windows exist; only the main one shows. The menu is there.
    EXPECT_TRUE(main->is_visible());
    EXPECT_FALSE(overlay->is_visible());
    EXPECT_EQ(menu_bar_titles(GTK_WIDGET(main->gtk_window())),
              (std::vector<std::string>{"Vellora", "Edit", "Window"}));
    GtkMenuShell* bar = find_menu_bar(GTK_WIDGET(main->gtk_window()));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(submenu_at(bar, 0), nullptr);
    EXPECT_EQ(
        menu_lines(submenu_at(bar, 0)),
        (std::vector<std::string>{"About Vellora", "---", "Check for Updates\u2026",
                                  "Check for Updates Automatically [x]", "---", "Quit Vellora"}));
    ASSERT_NE(submenu_at(bar, 2), nullptr);
    EXPECT_EQ(menu_lines(submenu_at(bar, 2)).size(), 3u);
    // Nothing in the test creates these folders, so finding them shows that start-up did.
    EXPECT_TRUE(fs::is_directory(home.data() / "scripts"));
    EXPECT_TRUE(fs::is_directory(home.data() / "recordings"));

    // A page calls a command and receives the notice it sends.
    PageResult created = invoke(main->web_view(), "create_script");
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_NE(created.json.find("\"word_count\":0"), std::string::npos) << created.json;
    // The notice travels apart from the command's reply and may arrive later, so it is polled for.
    EXPECT_TRUE(wait_until([&] {
      return received(main->web_view()).find(R"({"event":"changed","payload":["scripts"]})") !=
             std::string::npos;
    })) << received(main->web_view());

    // The framework's and the surface's own errors reach the page as strings.
    EXPECT_EQ(invoke(main->web_view(), "no_such_command").json,
              R"({"error":"Command no_such_command not found"})");
    // The default arguments are an empty object, so the required `id` is missing.
    EXPECT_EQ(
        invoke(main->web_view(), "script").json,
        R"({"error":"invalid args `id` for command `script`: command script missing required key id"})");

    // A framework command outside the permission set is refused.
    PageResult resize = invoke(main->web_view(), "plugin:window|set_size",
                               "{value: {Logical: {width: 200, height: 200}}}");
    EXPECT_NE(resize.json.find("\"error\""), std::string::npos) << resize.json;
    EXPECT_TRUE(main->is_visible());

    // Links to other origins are never navigated to: a clicked one opens with
    // the system's handler (a recorder here), one followed by script is
    // dropped. The port is one WebKit does not refuse outright (9 it would).
    const std::string origin = run_in_page(main->web_view(), "return location.href;").json;
    // The link is fixed to the top left corner at 300 by 200 pixels, so the click at 50, 50 lands
    // on it whatever else the page holds.
    run_in_page(main->web_view(),
                "const a = document.createElement('a'); a.href = 'http://127.0.0.1:45678/e2e-link';"
                "a.target = '_blank'; a.textContent = 'link'; a.style = "
                "'position:fixed;left:0;top:0;width:300px;"
                "height:200px;display:block;background:#c96'; document.body.appendChild(a);"
                "return true;");
    // Leaves time for the new link to be laid out before the click.
    pump_for(std::chrono::milliseconds(300));
    click_widget(GTK_WIDGET(main->web_view()), 50, 50);
    EXPECT_TRUE(wait_until([&] { return !opened.empty(); }));
    run_in_page(main->web_view(), "location.href = 'http://127.0.0.1:45678/e2e-nav'; return true;");
    // A navigation that must not happen cannot be polled for, so the test waits a fixed time and
    // then checks that the address is unchanged.
    pump_for(std::chrono::milliseconds(500));
    EXPECT_EQ(run_in_page(main->web_view(), "return location.href;").json, origin);
    // Only the clicked link went to the system's handler.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:45678/e2e-link"}));

    // Opening the overlay shows it at its default place and tells its page.
    PageResult shown = invoke(main->web_view(), "overlay_open", "{scriptId: 'probe-script'}");
    EXPECT_EQ(shown.json, R"({"ok":null})") << shown.error;
    EXPECT_TRUE(wait_until([&] { return overlay->is_visible(); }));
    EXPECT_TRUE(wait_until([&] {
      return received(overlay->web_view()).find(R"({"event":"float","payload":"probe-script"})") !=
             std::string::npos;
    })) << received(overlay->web_view());
    // "float" with an id goes to the overlay only.
    EXPECT_EQ(received(main->web_view()).find("probe-script"), std::string::npos);
    // The monitor comes as a result around an optional: the query can fail, or succeed without a
    // primary monitor. Both layers are checked before use.
    auto monitor = overlay->primary_monitor();
    auto outer = overlay->outer_size();
    ASSERT_TRUE(monitor && monitor->has_value() && outer);
    // Computed with the application's own placement function, so this checks that the window
    // really arrives there, not the formula itself.
    const app::LogicalPosition expected = app::default_overlay_position(
        {(*monitor)->position.x, (*monitor)->position.y, (*monitor)->size.width,
         (*monitor)->size.height, (*monitor)->scale_factor},
        outer->width);
    EXPECT_TRUE(wait_until([&] {
      auto at = logical_position(*overlay);
      // One pixel of slack, since dividing by a fractional scale seldom gives whole numbers: 100
      // at scale 1.5 is 66.67.
      return std::abs(at.x - expected.x) <= 1 && std::abs(at.y - expected.y) <= 1;
    })) << logical_position(*overlay).x
        << "," << logical_position(*overlay).y;

    pump_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(save_screenshot(fs::path(VELLORA_E2E_ARTIFACTS) / "app-gui-overlay-open.png"));

    // A close request on the overlay only hides it.
    ASSERT_TRUE(overlay->close());
    EXPECT_TRUE(wait_until([&] { return !overlay->is_visible(); }));
    EXPECT_TRUE(handle.get_window("overlay").has_value());
    // The hidden overlay holds no script any more, and the main page, which was not told of the
    // opening, does receive the notice with a null payload.
    EXPECT_EQ(invoke(main->web_view(), "overlay_script").json, R"({"ok":null})");
    EXPECT_TRUE(wait_until([&] {
      return received(main->web_view()).find(R"({"event":"float","payload":null})") !=
             std::string::npos;
    }));

    // Page log records reach the log facility.
    log::LogCapture capture;
    run_in_page(main->web_view(),
                "await window.__VELLORA__.log.info('start at scroll 0'); return 1;");
    EXPECT_TRUE(wait_until([&] {
      for (const auto& record : capture.records()) {
        if (record.text.find("start at scroll 0") != std::string::npos) return true;
      }
      return false;
    }));

    drove = true;
    // Closing the main window ends the application with 0.
    ASSERT_TRUE(main->close());
    // Gives the close time to end the loop with 0. Without it, the exit call that follows the
    // drive in run_app would come at once and could set code 3 instead.
    pump_for(std::chrono::milliseconds(300));
  });
  EXPECT_TRUE(drove);
  EXPECT_EQ(code, 0);
  // The window-state service wrote both windows on the way out.
  std::ifstream state(home.config() / ".window-state.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. A missing file gives an empty string, which fails the check below.
  std::string text((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"overlay\""), std::string::npos) << text;
}

TEST(AppGui, StoredOverlayPlaceIsKeptAndCtrlQQuits) {
  TempHome home;
  // The application has not run yet, so the folder has to be made here or the stream below could
  // not create the file.
  fs::create_directories(home.config());
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before
  // the application starts. The place has to lie on the test screen, since a position that no
  // monitor shows is not restored.
  std::ofstream(home.config() / ".window-state.json")
      << R"({"overlay": {"width": 640, "height": 220, "x": 100, "y": 200, "maximized": false,)"
         R"( "decorated": false, "fullscreen": false}})";
  std::vector<std::string> opened;
  const int code = run_app(home, opened, [&](shell::AppHandle& handle) {
    auto main = handle.get_window("main");
    auto overlay = handle.get_window("overlay");
    ASSERT_TRUE(main && overlay);
    ASSERT_TRUE(page_ready(main->web_view()));
    EXPECT_EQ(invoke(main->web_view(), "overlay_open", "{scriptId: 'x'}").json, R"({"ok":null})");
    EXPECT_TRUE(wait_until([&] {
      auto at = logical_position(*overlay);
      return at.x == 100 && at.y == 200;
    })) << logical_position(*overlay).x
        << "," << logical_position(*overlay).y;

    // Ctrl+Q is the quit item: it ends the application with 0.
    press_key(GTK_WIDGET(main->gtk_window()), GDK_KEY_q, GDK_CONTROL_MASK);
    // As with closing the main window, the quit needs time to end the loop before run_app's own
    // exit call.
    pump_for(std::chrono::milliseconds(300));
  });
  EXPECT_EQ(code, 0);
}

// Tests for a subset: further atoms set by the window manager do no harm, and the order is
// ignored.
bool has_all(const std::vector<std::string>& atoms, const std::vector<std::string>& wanted) {
  for (const auto& name : wanted) {
    if (std::find(atoms.begin(), atoms.end(), name) == atoms.end()) return false;
  }
  return true;
}

// For failure messages; every name is followed by a space, the last one too.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += name + " ";
  return out;
}

// Window managers forget a window's workspace and state when it is hidden;
// each opening must give the overlay its rules again. Switches workspaces,
// which hides the other tests' windows meanwhile: it runs alone (CMake).
TEST(AppGui, OverlayIsOnEveryWorkspaceAndAboveEachTimeItOpens) {
  X11Session x11;
  ASSERT_TRUE(x11.connected());
  const uint32_t desktops = x11.desktop_count();
  if (desktops < 2) {
    std::cout << "no window manager with workspaces: workspace switches are not checked\n";
  }
  TempHome home;
  std::vector<std::string> opened;
  run_app(home, opened, [&](shell::AppHandle& handle) {
    auto main = handle.get_window("main");
    auto overlay = handle.get_window("overlay");
    ASSERT_TRUE(main && overlay);
    ASSERT_TRUE(page_ready(main->web_view()));
    const std::vector<std::string> rules{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                         "_NET_WM_STATE_SKIP_PAGER"};
    // One opening would also pass if the rules were set just once at start-up; the later rounds
    // show that they come back after a hide.
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("opening " + std::to_string(round));
      ASSERT_EQ(invoke(main->web_view(), "overlay_open", "{scriptId: 'a'}").json, R"({"ok":null})");
      // Read after the opening, because a GTK widget has no native window until it is realized.
      const uint64_t window =
          x11_window_id(gtk_widget_get_window(GTK_WIDGET(overlay->gtk_window())));
      ASSERT_NE(window, 0u);
      // The three conditions are polled together, as the window manager can apply them at
      // different moments after the window is mapped.
      EXPECT_TRUE(wait_until(
          [&] {
            return x11.is_viewable(window) &&
                   x11.cardinal(window, "_NET_WM_DESKTOP") == kAllDesktops &&
                   has_all(x11.atoms(window, "_NET_WM_STATE"), rules);
          },
          std::chrono::seconds(5)))
          << "viewable " << x11.is_viewable(window) << ", desktop "
          << x11.cardinal(window, "_NET_WM_DESKTOP").value_or(0) << ", state "
          << joined(x11.atoms(window, "_NET_WM_STATE"));

      if (desktops >= 2) {
        const uint32_t start = x11.current_desktop().value_or(0);
        // Wraps around to the first workspace: with 4 workspaces, 3 leads to 0. With at least 2
        // the result always differs from `start`.
        const uint32_t other = (start + 1) % desktops;
        x11.switch_desktop(other);
        EXPECT_TRUE(
            wait_until([&] { return x11.current_desktop() == other; }, std::chrono::seconds(5)));
        // The current workspace can change before the window manager has finished hiding windows,
        // so an immediate check could pass too early.
        pump_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(x11.is_viewable(window)) << "hidden on workspace " << other;
        EXPECT_TRUE(overlay->is_visible());
        // Goes back so that the next round starts on the workspace this one started on.
        x11.switch_desktop(start);
        EXPECT_TRUE(
            wait_until([&] { return x11.current_desktop() == start; }, std::chrono::seconds(5)));
      }

      ASSERT_EQ(invoke(main->web_view(), "overlay_close").json, R"({"ok":null})");
      // Waits until the window is really unmapped, so that the next round's opening maps it anew.
      EXPECT_TRUE(wait_until([&] { return !x11.is_viewable(window); }));
    }
    ASSERT_TRUE(main->close());
    pump_for(std::chrono::milliseconds(300));
  });
}

TEST(ContextThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  // Both are written on the builder thread and read here after the call has returned the finished
  // context.
  size_t stack_size = 0;
  std::thread::id builder_thread;
  shell::Context context = app::build_context_on_large_stack([&] {
    pthread_attr_t attributes;
    // Asks for the attributes of the running thread, not the defaults for new ones. If the query
    // fails, stack_size stays 0 and the size check below fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack_size);
      pthread_attr_destroy(&attributes);
    }
    builder_thread = std::this_thread::get_id();
    return config::build_app_context();
  });
  EXPECT_GE(stack_size, app::kContextThreadStack);
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  EXPECT_EQ(context.identity.product_name, "Vellora");
  ASSERT_EQ(context.windows.size(), 2u);
}

}  // namespace
}  // namespace vellora::e2e
