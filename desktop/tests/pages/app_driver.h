// Drives the real application through WebKitWebDriver: starts the driver,
// which starts the automation build's executable with private, empty data
// and configuration folders, then runs page scripts, clicks, types and takes
// screenshots in the window chosen by label ("main" or "overlay"). The app
// runs with WebKit's compositing on (WEBKIT_DISABLE_COMPOSITING_MODE is not
// passed on), which the driver's screenshots need.
//
//   AppDriver app;                       // or AppDriver app({.dark = true});
//   ASSERT_TRUE(app.started()) << app.failure();
//   ASSERT_TRUE(app.wait_for("document.querySelector('textarea') !== null"));
//   auto title = app.eval("return document.title;");  // async function body
//   app.click("button[aria-label='New script']");
//   app.screenshot("editor");            // test-artifacts/editor-light.png
//
// Thread safety: one thread per AppDriver.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace vellora::pages_test {

struct AppOptions {
  bool dark = false;                     // GTK_THEME=Adwaita:dark: the dark scheme
  std::vector<std::string> environment;  // extra "NAME=value" entries for the app
  std::filesystem::path data_home;       // reuse this XDG_DATA_HOME instead of a new one
  std::filesystem::path executable;      // default: the automation build's vellora
  std::chrono::milliseconds start_limit = std::chrono::seconds(60);
};

// What a page script gave: its value, or the text of what it threw.
struct PageValue {
  bool ok = false;
  json::Value value;
  std::string error;

  // The value as compact JSON, or "error: ..." (for messages).
  std::string text() const;
};

// A point in the window's viewport, in CSS pixels.
struct ViewportPoint {
  double x = 0;
  double y = 0;
};

class AppDriver {
 public:
  explicit AppDriver(AppOptions options = {});
  ~AppDriver();
  AppDriver(const AppDriver&) = delete;
  AppDriver& operator=(const AppDriver&) = delete;

  bool started() const { return !session_.empty(); }
  const std::string& failure() const { return failure_; }

  // The private folders: XDG_DATA_HOME and the application's data folder in
  // it (scripts/, appearance.json), and XDG_CONFIG_HOME. XDG_STATE_HOME and
  // XDG_CACHE_HOME are private too.
  const std::filesystem::path& data_home() const { return data_home_; }
  std::filesystem::path data_dir() const;
  const std::filesystem::path& config_home() const { return config_home_; }

  // Makes the window with this label current; false when there is none.
  bool select_window(const std::string& label);

  // Runs `body` as the body of an async function in the current window's
  // page (arguments: none; `return` gives the value; may await).
  PageValue eval(const std::string& body,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));

  // Polls the JavaScript expression in the page until it is truthy.
  bool wait_for(const std::string& expression,
                std::chrono::milliseconds limit = std::chrono::seconds(15));

  // The WebDriver id of the first element matching the CSS selector, once
  // there is one; "" when none appears within the limit.
  std::string element(const std::string& selector,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

  // WebDriver element interactions (waiting for the element as above);
  // false on any failure.
  bool click(const std::string& selector);
  bool send_keys(const std::string& selector, const std::string& text);

  // Pointer actions at a viewport point: a press and release of `button`
  // (0 left, 2 right), as the user's mouse gives them.
  bool press_at(ViewportPoint point, int button = 0);
  // The centre of the first element matching `selector`, if any.
  std::optional<ViewportPoint> centre_of(const std::string& selector);

  // Saves the current window's viewport as
  // <artifacts>/<name>-light.png or -dark.png; false when it cannot.
  bool screenshot(const std::string& name);

  // Ends the session and the application (also done by the destructor).
  void stop();

  // build/<preset>/test-artifacts
  static std::filesystem::path artifacts_dir();

 private:
  struct Response {
    long status = 0;
    std::string body;
  };
  Response request(const std::string& method, const std::string& path,
                   const std::string& body = {});
  json::Value value_of(const Response& response) const;
  bool start(const AppOptions& options);

  AppOptions options_;
  pid_t driver_ = 0;
  std::string base_;     // http://127.0.0.1:PORT
  std::string session_;  // /session/ID
  std::string failure_;
  std::filesystem::path root_;  // temporary folder holding the XDG folders
  std::filesystem::path data_home_;
  std::filesystem::path config_home_;
};

}  // namespace vellora::pages_test
