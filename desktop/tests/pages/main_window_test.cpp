// The main window in the real application: what typing stores, importing text
// files through the file-open dialog, deleting with confirmation, the text-style
// panel's stored settings, and the layout in both colour schemes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_driver.h"

namespace vellora::pages_test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which is not valid JSON; callers that
// poll simply find nothing yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// application is told to read them.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The stored scripts (one JSON file each), read whole.
std::vector<json::Value> stored_scripts(const AppDriver& app) {
  std::vector<json::Value> scripts;
  // With the error code, a scripts folder that does not exist yet gives an empty list and no
  // exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(app.data_dir() / "scripts", ec)) {
    if (entry.path().extension() != ".json") continue;
    auto parsed = json::parse(read_file(entry.path()));
    // A file that does not parse, such as one caught in the middle of being written, is left out;
    // wait_for_stored_body() sees it in a later round.
    if (parsed) scripts.push_back(std::move(*parsed));
  }
  return scripts;
}

// A missing key, a value that is not a string and an empty string all come out as "".
std::string member(const json::Value& record, const char* key) {
  const json::Value* found = record.find(key);
  return found != nullptr && found->is_string() ? found->as_string() : std::string();
}

// Polls the data folder until a stored script has this body.
std::optional<json::Value> wait_for_stored_body(const AppDriver& app, const std::string& body) {
  // Typing returns before the text is on disk, so the folder is read again every 50 ms. The
  // comparison covers the whole body, so an intermediate save of half the text does not end the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    for (json::Value& script : stored_scripts(app)) {
      if (member(script, "body") == body) return script;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Creates a script with this title and body through the back end, as a fixture.
bool add_script(AppDriver& app, const std::string& title, const std::string& body) {
  // Calls the page's own bridge to the back end and skips the user interface. eval() awaits both
  // calls, so true means the script was created and then saved under its new id; a rejection of
  // either gives false.
  return app
      .eval(
          "const v = window.__VELLORA__;\n"
          "const created = await v.invoke('create_script', {});\n"
          "await v.invoke('save_script', {id: created.id, title: " +
          json::quote(title) + ", body: " + json::quote(body) + "});")
      .ok;
}

// Takes the first button whose trimmed text is exactly this, and clicks it from script. It looks
// only once, while app.click() waits for its element, so a button that appears late has to be
// waited for first.
bool click_button_with_text(AppDriver& app, const std::string& text) {
  const PageValue clicked = app.eval(
      "const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() "
      "=== " +
      json::quote(text) + ");\nif (!button) return false;\nbutton.click();\nreturn true;");
  return clicked.ok && clicked.value.is_bool() && clicked.value.as_bool();
}

const char* const kBody = "textarea[placeholder='Write or paste your script']";
const char* const kTitle = "input[placeholder='Title']";
// A JavaScript expression for wait_for(), unlike the two CSS selectors above.
const char* const kEmptyState =
    "[...document.querySelectorAll('h1')].some((h) => h.textContent "
    "=== 'What are you saying today?')";

TEST(MainWindow, TypedTitleAndBodyReachTheScriptFile) {
  AppDriver app;
  ASSERT_TRUE(app.started()) << app.failure();
  ASSERT_TRUE(app.wait_for(kEmptyState));
  ASSERT_TRUE(app.click("button[aria-label='Write a new script']"));
  ASSERT_TRUE(app.send_keys(kTitle, "Opening"));
  // U+E007 is the WebDriver Enter key.
  ASSERT_TRUE(app.send_keys(kBody, "Hello world\xEE\x80\x87Second  line"));
  const auto stored = wait_for_stored_body(app, "Hello world\nSecond  line");
  ASSERT_TRUE(stored) << "no script file with the typed body";
  EXPECT_EQ(member(*stored, "title"), "Opening");
  // One file although title and body were typed separately: later changes must go to the same
  // script and not create another.
  EXPECT_EQ(stored_scripts(app).size(), 1u);
  // The line break and the double space each separate words only once, hence four words. The outer
  // quotes come from text(), which gives JSON.
  EXPECT_EQ(app.eval("return document.querySelector(" + json::quote(kBody) +
                     ").previousElementSibling.textContent;")
                .text(),
            "\"4 words · about 1 min\"");
}

TEST(MainWindow, ImportsTextFilesThroughTheDialog) {
  // The clock's tick count keeps the folders of separate runs apart.
  const fs::path folder =
      fs::temp_directory_path() /
      ("vellora-import-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  const fs::path answer = folder / "chosen-path";
  // The environment is fixed once the application runs, so it names a file whose content can
  // change: each case below writes the path to be chosen into it.
  AppDriver app({.environment = {"VELLORA_AUTOMATION_OPEN_FILE=" + answer.string()}});
  ASSERT_TRUE(app.started()) << app.failure();
  ASSERT_TRUE(app.wait_for(kEmptyState));

  struct Case {
    const char* name;
    std::string bytes;
    std::string body;   // the stored body, or empty when nothing is imported
    const char* toast;  // the toast's text when nothing is imported
  };
  // The first case covers three things at once: the byte order mark goes, CRLF becomes LF, and
  // spaces at line ends and blank lines at the end are dropped. In the second, the byte E9 alone
  // is not valid UTF-8 and becomes U+FFFD, stored as EF BF BD. The last two hold nothing but
  // whitespace or nothing at all.
  const Case cases[] = {
      {"notes.txt",
       "\xEF\xBB\xBF"
       "First line  \r\nSecond line\r\n\r\n",
       "First line\nSecond line", nullptr},
      {"latin1.md", "Caf\xE9 au lait\n", "Caf\xEF\xBF\xBD au lait", nullptr},
      {"empty.txt", "", "", "There's no text to import."},
      {"blank.text", " \r\n\t\n", "", "There's no text to import."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(folder / c.name, c.bytes);
    // Must be in place before the click below opens the dialog.
    write_file(answer, (folder / c.name).string());
    // Counted anew for each case, since the earlier imports stay stored.
    const size_t before = stored_scripts(app).size();
    ASSERT_TRUE(app.click("button[aria-label='Import a text file']"));
    if (c.toast == nullptr) {
      const auto stored = wait_for_stored_body(app, c.body);
      ASSERT_TRUE(stored);
      // The title is the file name without its extension: notes.txt gives "notes".
      EXPECT_EQ(member(*stored, "title"), fs::path(c.name).stem().string());
      // The imported script becomes the one in the editor.
      EXPECT_TRUE(app.wait_for("document.querySelector(" + json::quote(kBody) +
                               ")?.value === " + json::quote(c.body)));
    } else {
      EXPECT_TRUE(
          app.wait_for("[...document.querySelectorAll('button')].some((b) => "
                       "b.textContent === " +
                       json::quote(c.toast) + ")"));
      EXPECT_EQ(stored_scripts(app).size(), before);
      // The toast is itself a button, and clicking it dismisses it. It has to be gone before the
      // next case: empty.txt and blank.text show the same text, so a toast left over from the
      // first would satisfy the wait of the second.
      ASSERT_TRUE(click_button_with_text(app, c.toast));
      EXPECT_TRUE(
          app.wait_for("![...document.querySelectorAll('button')].some((b) => "
                       "b.textContent === " +
                       json::quote(c.toast) + ")"));
    }
  }
  // A cancelled dialog imports nothing.
  write_file(answer, "");
  // An empty answer file stands for a cancelled dialog.
  const size_t before = stored_scripts(app).size();
  ASSERT_TRUE(app.click("button[aria-label='Import a text file']"));
  // A cancelled dialog gives nothing to wait for, so the test allows a fixed time in which a wrong
  // import could show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(stored_scripts(app).size(), before);
  fs::remove_all(folder);
}

TEST(MainWindow, DeleteAsksFirstThenShowsTheNextScriptOrTheEmptyState) {
  AppDriver app;
  ASSERT_TRUE(app.started()) << app.failure();
  ASSERT_TRUE(add_script(app, "Older", "The older script"));
  // Added last, so this is the script the editor is expected to show and the first one to be
  // deleted.
  ASSERT_TRUE(add_script(app, "Newer", "The newer script"));
  ASSERT_TRUE(app.wait_for("document.querySelector(" + json::quote(kBody) +
                           ")?.value === 'The newer script'"));

  ASSERT_TRUE(app.click("button[aria-label='Delete script']"));
  ASSERT_TRUE(app.wait_for("document.body.innerText.includes('Delete script?')"));
  ASSERT_TRUE(click_button_with_text(app, "Cancel"));
  ASSERT_TRUE(app.wait_for("document.querySelector(\"button[aria-label='Delete script']\")"));
  // Cancelling must leave both files in place.
  EXPECT_EQ(stored_scripts(app).size(), 2u);

  ASSERT_TRUE(app.click("button[aria-label='Delete script']"));
  ASSERT_TRUE(click_button_with_text(app, "Delete"));
  EXPECT_TRUE(app.wait_for("document.querySelector(" + json::quote(kBody) +
                           ")?.value === 'The older script'"));
  const auto left = stored_scripts(app);
  // Fatal on a mismatch, because left[0] below needs an element.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(member(left[0], "title"), "Older");

  // Deleting the last script has no next one to show, so the empty state returns.
  ASSERT_TRUE(app.click("button[aria-label='Delete script']"));
  ASSERT_TRUE(click_button_with_text(app, "Delete"));
  EXPECT_TRUE(app.wait_for(kEmptyState));
  EXPECT_TRUE(stored_scripts(app).empty());
}

TEST(MainWindow, TextSizeSliderStoresTheAppearance) {
  AppDriver app;
  ASSERT_TRUE(app.started()) << app.failure();
  ASSERT_TRUE(app.click("button[aria-label='Text style']"));
  // The input is reachable only through its label's text, which CSS cannot select by. The
  // expression finds it once, and the id given below lets click() and send_keys() use a plain
  // selector.
  const std::string slider =
      "[...document.querySelectorAll('label')].find((l) => l.textContent === 'Text "
      "size').querySelector('input')";
  ASSERT_TRUE(app.wait_for(slider));
  ASSERT_TRUE(app.eval("(" + slider + ").id = 'text-size';").ok);
  // A click on the track moves the thumb there; each arrow key moves it by one step.
  ASSERT_TRUE(app.click("#text-size"));
  ASSERT_TRUE(app.send_keys("#text-size", "\xEE\x80\x94\xEE\x80\x94"));  // ArrowRight twice
  const fs::path file = app.data_dir() / "appearance.json";
  double shown = 0;
  double stored = 0;
  // The file is written some time after the slider moves, so both values are read until they
  // agree, for up to 100 rounds with 50 ms pauses. Both start at 0, and the shown != 0 test keeps
  // that from passing as agreement.
  for (int i = 0; i < 100; ++i) {
    const PageValue value = app.eval("return Number(document.querySelector('#text-size').value);");
    if (value.ok && value.value.is_number()) shown = value.value.as_number().to_double();
    auto parsed = json::parse(read_file(file));
    // While the file is missing or incomplete there is no size, and stored keeps its previous
    // value.
    const json::Value* size = parsed ? parsed->find("font_size") : nullptr;
    if (size != nullptr && size->is_number()) stored = size->as_number().to_double();
    if (stored == shown && shown != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(stored, shown);
  // Agreement alone would also hold for a slider nobody moved; 25 is the size before the click.
  EXPECT_NE(shown, 25) << "the slider did not move";
  // Every other setting stays at its default.
  const std::string text = read_file(file);
  // The search relies on the file's exact spacing. The comma marks the end of the number, so 1.5
  // does not match 1.55.
  EXPECT_NE(text.find("\"line_height\": 1.5,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"font\": \"sans\","), std::string::npos) << text;
  EXPECT_NE(text.find("\"reading_line\": 0.15"), std::string::npos) << text;
}

// Sizes of the layout, in CSS px: [sidebar width, sidebar header height,
// editor header height, writing column width, panel width, preview height].
constexpr const char* kMeasureLayout = R"(
  const box = (el) => el ? el.getBoundingClientRect() : {width: -1, height: -1};
  const aside = document.querySelectorAll('aside');
  const body = document.querySelector('textarea');
  return [
    box(aside[0]).width,
    box(aside[0]?.firstElementChild).height,
    box(body?.closest('.flex-col')?.parentElement?.firstElementChild).height,
    box(body?.parentElement).width,
    box(aside[1]).width,
    box(aside[1]?.children[1]).height,
  ];
)";

// The scheme is set through GTK_THEME when the application starts, so each one needs an AppDriver
// of its own. The screenshots go to different files because their names end in the scheme.
TEST(MainWindow, LayoutInBothColourSchemes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppDriver app({.dark = dark});
    ASSERT_TRUE(app.started()) << app.failure();
    ASSERT_TRUE(app.wait_for(kEmptyState));
    // Text drawn before its font has loaded would look different in the screenshot.
    ASSERT_TRUE(app.wait_for("document.fonts.status === 'loaded'"));
    EXPECT_TRUE(app.screenshot("main-empty"));

    ASSERT_TRUE(add_script(app, "Quarterly update",
                           "Good morning, everyone.\n\nThanks for joining. Today I want to walk "
                           "you through three ideas about the quarter ahead."));
    ASSERT_TRUE(app.wait_for("document.querySelector(" + json::quote(kBody) + ")"));
    EXPECT_TRUE(app.screenshot("main-editor"));

    ASSERT_TRUE(app.click("button[aria-label='Text style']"));
    // The second aside is the panel, which the measuring script reads as aside[1]; an element it
    // does not find is reported as -1. The expected widths add up to the window: 1100 - 288 - 320
    // = 492.
    ASSERT_TRUE(app.wait_for("document.querySelectorAll('aside').length === 2"));
    EXPECT_TRUE(app.screenshot("main-panel"));
    // In the 1100 px wide window the writing column gets what the two side columns leave.
    EXPECT_EQ(app.eval(kMeasureLayout).text(), "[288,56,56,492,320,176]");
  }
}

}  // namespace
}  // namespace vellora::pages_test
