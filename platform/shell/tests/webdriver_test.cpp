// WebKitWebDriver drives the real windows of a test build: the driver starts
// the application, runs scripts in its page and clicks its elements.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/json/json.h"

// Starts WebKitWebDriver on a free local port, has it launch the automation build of the
// application, and steers that over HTTP with JSON bodies. SetUp opens the session and stores its
// address, on which the later calls build; TearDown deletes the session before it ends the
// driver's process group. The page loads and answers in its own time, so its title and the result
// of a click are polled a limited number of times. The driver inherits this process's environment
// through the variable declared here.
extern char** environ;

namespace vellora::shell {
namespace {

// The status stays 0 when no HTTP answer arrived, so comparing it with 200 covers a refused
// connection and an HTTP error alike.
struct Response {
  long status = 0;
  std::string body;
};

// libcurl may deliver one body in several pieces, so this appends. Returning a number other than
// the bytes received would make it abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Response request(const std::string& method, const std::string& url, const std::string& body = {}) {
  Response response;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // libcurl keeps a pointer to the body and does not copy it, so the text must live until the
  // transfer is done; the reference parameter ensures that.
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // The handle refers to this list during the transfer, so it can be freed no earlier than here.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// The port field is left at zero, which makes the kernel pick an unused port, and `getsockname`
// reads the choice back. The socket is closed before returning because the driver has to bind that
// port itself.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The "value" member of a WebDriver answer.
json::Value value_of(const Response& response) {
  // A body that does not parse, or has no such member, gives a default value, so callers check the
  // type before they read the content.
  auto parsed = json::parse(response.body);
  if (!parsed) return {};
  const json::Value* value = parsed->find("value");
  return value ? *value : json::Value{};
}

class WebDriverSession : public ::testing::Test {
 protected:
  void SetUp() override {
    int port = free_port();
    base_ = "http://127.0.0.1:" + std::to_string(port);
    std::string port_arg = "--port=" + std::to_string(port);
    char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_arg.data(),
                    const_cast<char*>("--host=127.0.0.1"), nullptr};
    // The driver and the application it starts get their own process group
    // and no share of the test's output: a straggler must neither outlive the
    // test nor keep the test runner waiting on the output pipe.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Zero makes the driver the leader of a new group whose id equals its process id. TearDown
    // relies on this when it signals `-driver_`.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned =
        posix_spawnp(&driver_, "WebKitWebDriver", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // The driver needs a moment before it listens. Until then a request gives status 0 and the
    // loop pauses, for at most 100 rounds of 50 ms.
    for (int i = 0; i < 100 && request("GET", base_ + "/status").status != 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string body =
        R"({"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": )" +
        json::quote(VELLORA_AUTOMATION_APP) + R"(, "args": []}}}})";
    Response created = request("POST", base_ + "/session", body);
    ASSERT_EQ(created.status, 200) << created.body;
    session_ = value_of(created);
    const json::Value* id = session_.find("sessionId");
    ASSERT_NE(id, nullptr) << created.body;
    // Set last, once a session surely exists: TearDown also runs after a failed SetUp and takes an
    // empty `url_` to mean that there is nothing to delete.
    url_ = base_ + "/session/" + id->as_string();
  }

  void TearDown() override {
    if (!url_.empty()) request("DELETE", url_);
    if (driver_ > 0) {
      // The negative id addresses the whole group, application included. Waiting for the driver
      // between the two signals lets it end by itself and reaps it before the rest is killed.
      kill(-driver_, SIGTERM);
      waitpid(driver_, nullptr, 0);
      kill(-driver_, SIGKILL);  // whatever of the group is left
    }
  }

  // Runs `script` as an asynchronous page script and gives its result.
  json::Value run_async(const std::string& script) {
    // The driver adds a callback as the script's last argument, and the result is whatever the
    // script passes to it. That is why the scripts begin by fetching `arguments[arguments.length -
    // 1]`.
    std::string body = R"({"script": )" + json::quote(script) + R"(, "args": []})";
    return value_of(request("POST", url_ + "/execute/async", body));
  }

  json::Value wait_for_page() {
    json::Value title;
    // If the title never matches, the last one seen is returned, and the caller's assertion can
    // show it.
    for (int i = 0; i < 100; ++i) {
      title = value_of(request("GET", url_ + "/title"));
      if (title.is_string() && title.as_string() == "Shell WebDriver") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return title;
  }

  pid_t driver_ = 0;
  std::string base_;
  std::string url_;
  json::Value session_;
};

TEST_F(WebDriverSession, DrivesTheApplicationsOwnWindow) {
  const json::Value* capabilities = session_.find("capabilities");
  ASSERT_NE(capabilities, nullptr);
  EXPECT_EQ(json::to_compact(*capabilities->find("browserName")), "\"Vellora\"");
  EXPECT_EQ(json::to_compact(*capabilities->find("browserVersion")), "\"0.1.2\"");

  json::Value title = wait_for_page();
  ASSERT_TRUE(title.is_string());
  EXPECT_EQ(title.as_string(), "Shell WebDriver");

  json::Value answer = run_async(
      "const done = arguments[arguments.length - 1];"
      "window.__VELLORA__.invoke('echo', {n: 5}).then((r) => done(JSON.stringify(r)), (e) => "
      "done('error ' + e));");
  // The page turns the reply into text before handing it over, so the driver returns a JSON string
  // holding JSON. Quoting the expected text gives the same double encoding.
  EXPECT_EQ(json::to_compact(answer), json::quote(R"({"n":5})"));

  json::Value refused = run_async(
      "const done = arguments[arguments.length - 1];"
      "window.__VELLORA__.invoke('plugin:window|set_size', {}).then(() => done('resolved'), (e) => "
      "done(e));");
  // The command must be rejected. Had it succeeded, the script would report `resolved`, which does
  // not contain the text looked for.
  ASSERT_TRUE(refused.is_string());
  EXPECT_NE(refused.as_string().find("not allowed"), std::string::npos) << refused.as_string();

  json::Value element = value_of(
      request("POST", url_ + "/element", R"({"using": "css selector", "value": "#button"})"));
  ASSERT_TRUE(element.is_object());
  ASSERT_FALSE(element.as_object().empty());
  // WebDriver wraps an element reference in an object under a fixed member name. The code takes
  // the first member's value and so does not need to spell out that name.
  std::string element_id = element.as_object().front().value.as_string();
  EXPECT_EQ(request("POST", url_ + "/element/" + element_id + "/click", "{}").status, 200);
  json::Value shown;
  // The click request can return before the page has its answer, so the text is read again until
  // it is no longer empty.
  for (int i = 0; i < 50; ++i) {
    shown = run_async(
        "const done = arguments[arguments.length - 1];"
        "done(document.getElementById('answer').textContent);");
    if (shown.is_string() && !shown.as_string().empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(json::to_compact(shown), json::quote(R"({"pressed":true})"));
}

}  // namespace
}  // namespace vellora::shell
