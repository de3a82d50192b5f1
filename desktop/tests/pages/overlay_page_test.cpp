// The overlay page in the real application: the reading-line geometry as
// the page lays it out, offsets and scroll positions mapped alike whatever
// the mirroring, and which presses on the toolbar move the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app_driver.h"
#include "overlay_session.h"
#include "platform/json/json.h"
#include "pulse_server.h"

namespace vellora::pages_test {
namespace {

using namespace std::chrono_literals;

// Wrapped lines, a blank line and a second paragraph.
const std::string kBody =
    "The quick brown fox jumps over the lazy dog. Hello world, this is a test of reading. "
    "The quick brown fox jumps over the lazy dog. Hello world, this is a test of reading. "
    "The quick brown fox jumps over the lazy dog. Hello world, this is a test of reading.\n\n"
    "A second paragraph after a blank line, long enough to wrap over two lines of the overlay.";

double number(const json::Value* value) {
  return value != nullptr && value->is_number() ? value->as_number().to_double() : NAN;
}

class OverlayPage : public ::testing::Test, protected OverlaySession {
 protected:
  void SetUp() override {
    const std::string failure = start_with_script(kBody);
    ASSERT_TRUE(failure.empty()) << failure;
  }

  // Floats the script afresh with the mirroring given (and the rest of the
  // appearance from `more`, JSON members) and waits, in the overlay, for its
  // following run to have started the pacer.
  void float_with(bool horizontal, bool vertical, const std::string& more = "") {
    ASSERT_TRUE(app->select_window("main"));
    const std::string appearance = std::string("{mirror_horizontal: ") +
                                   (horizontal ? "true" : "false") +
                                   ", mirror_vertical: " + (vertical ? "true" : "false") +
                                   (more.empty() ? "" : ", " + more) + "}";
    ASSERT_TRUE(invoke(*app, "save_appearance", "{appearance: " + appearance + "}").ok);
    ASSERT_TRUE(invoke(*app, "overlay_close").ok);
    ASSERT_TRUE(invoke(*app, "overlay_open", "{scriptId: " + json::quote(id) + "}").ok);
    ++runs;
    ASSERT_TRUE(app->select_window("overlay"));
    ASSERT_TRUE(app->wait_for("window.sentOf('pacer_start').length >= " + std::to_string(runs)))
        << "no following run started: "
        << app->eval(
                  "return [document.visibilityState, document.hasFocus(), performance.now(),"
                  " window.__sent.map(([at, m]) => [Math.round(at), m.cmd])"
                  ".filter(([, c]) => c !== 'pacer_tick').slice(-12)];")
               .text()
        << "\nlog: " << log_tail();
    ASSERT_TRUE(app->wait_for(
        "document.querySelector('[data-prompter-scroller]').style.transform"
        " === 'scale(" +
        std::string(horizontal ? "-1" : "1") + ", " + (vertical ? "-1" : "1") + ")'"));
  }

  std::string log_tail() {
    std::ifstream in(app->data_dir() / "logs" / "Vellora.log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
  }

  int runs = 0;
};

// scrollFor through the loop: positions dispatched to the run's "position"
// subscription come back as pacer_reader_at {at}. offsetAt through manual
// scrolling: each quiet period ends in voice_seek {offset} for the position
// the scroller was left at.
std::string measure_script(const std::string& id) {
  return R"JS(
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
RESEEKED
const scroller = document.querySelector('[data-prompter-scroller]');
const text = document.querySelector('[data-prompter-text]').firstChild;
const handler = window.sentOf('plugin:event|listen').filter((l) => l.args.event === 'position').at(-1).args.handler;
const offsets = [0, 5, 30, 60, 87, 120, 200, 255, text.length - 1, text.length];
const since = window.__sent.length;
for (const offset of offsets) {
  window.__VELLORA_INTERNALS__.dispatch('position', [handler],
    {script_id: )JS" +
         json::quote(id) + R"JS(, word: 0, offset, generation: 4294967295});
}
await wait(50);
const at = window.__sent.slice(since).filter(([, m]) => m.cmd === 'pacer_reader_at').map(([, m]) => m.args.at);
const offsetAt = [];
for (const y of [0, 20, 40, 75, 110, 150, 180, 230, 100000]) {
  const from = window.__sent.length;
  window.scrollByHand(y);
  await reseeked(from);
  const sent = window.__sent.slice(from).map(([, m]) => m);
  const line = sent.find((m) => m.cmd === 'plugin:log|log');
  const seek = sent.find((m) => m.cmd === 'voice_seek');
  offsetAt.push([line ? line.args.message : null, seek ? seek.args.offset : null]);
}
return {at, offsetAt};
)JS";
}

// Page function reseeked(from): resolves once the page has sent pacer_reset
// (the end of a quiet period's re-seek) after message number `from`.
const char* const kReseeked = R"JS(
const reseeked = async (from) => {
  for (let i = 0; i < 250; i++) {
    if (window.__sent.slice(from).some(([, m]) => m.cmd === 'pacer_reset')) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
};
)JS";

std::string with_reseeked(std::string script) {
  const std::string key = "RESEEKED";
  script.replace(script.find(key), key.size(), kReseeked);
  return script;
}

TEST_F(OverlayPage, MapsOffsetsAndScrollPositionsAlikeWithEveryMirroring) {
  struct Mode {
    bool horizontal;
    bool vertical;
    const char* name;
  };
  std::string plain;
  for (const Mode mode : {Mode{false, false, "plain"}, Mode{true, false, "mirrored"},
                          Mode{false, true, "upside-down"}, Mode{true, true, "both"}}) {
    SCOPED_TRACE(mode.name);
    float_with(mode.horizontal, mode.vertical);
    if (HasFatalFailure()) return;
    const PageValue measured = app->eval(with_reseeked(measure_script(id)));
    ASSERT_TRUE(measured.ok) << measured.error;
    const std::string found = json::to_compact(measured.value);
    if (plain.empty()) {
      plain = found;
      const auto& at = measured.value.find("at")->as_array();
      ASSERT_EQ(at.size(), 10u) << found;
      EXPECT_EQ(number(&at[0]), 3) << "the first line's top (its text box under the line pitch)";
      EXPECT_GT(number(&at[9]), number(&at[8])) << "the body's length maps to the text height";
    } else {
      EXPECT_EQ(found, plain);
    }
    // For the picture: by hand to 75 px, the pointer over the panel so that
    // the toolbar shows.
    ASSERT_TRUE(app->eval("window.scrollByHand(75);"
                          " await new Promise((r) => setTimeout(r, 500)); return true;")
                    .ok);
    const PageValue centre =
        app->eval("return [window.screenX + innerWidth / 2, window.screenY + innerHeight / 2];");
    ASSERT_TRUE(centre.ok);
    EXPECT_TRUE(move_pointer_to(static_cast<int>(number(&centre.value.as_array()[0])),
                                static_cast<int>(number(&centre.value.as_array()[1]))));
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(save_screen(std::string("overlay-geometry-") + mode.name));
  }
}

// In the plain layout, the offsets seen at the reading line are the caret
// positions at the start of those lines, as the page's own hit test gives
// them; also with small text whose reading line lies under the toolbar (the
// hit test for the expectation then looks through the toolbar).
TEST_F(OverlayPage, GivesTheStartOfTheLineAtTheReadingLine) {
  for (const std::string appearance : {"", "font_size: 16, reading_line: 0.1"}) {
    SCOPED_TRACE(appearance);
    float_with(false, false, appearance);
    if (HasFatalFailure()) return;
    const PageValue lines = app->eval(with_reseeked(R"JS(
const scroller = document.querySelector('[data-prompter-scroller]');
const el = document.querySelector('[data-prompter-text]');
const box = () => el.getBoundingClientRect();
const range = document.createRange();
range.selectNodeContents(el.firstChild);
const tops = [...new Set(Array.from(range.getClientRects(), (r) => r.top - box().top))];
RESEEKED
const out = [];
for (const top of tops.slice(1, 7)) {
  const y = top + 5;
  const from = window.__sent.length;
  window.scrollByHand(y);
  await reseeked(from);
  const seek = window.__sent.slice(from).find(([, m]) => m.cmd === 'voice_seek');
  // The page turns text selection off, and a caret is found only in
  // selectable text.
  el.style.webkitUserSelect = 'text';
  const toolbar = document.querySelector('[data-vellora-drag-region]');
  toolbar.style.pointerEvents = 'none';
  toolbar.querySelectorAll('*').forEach((e) => { e.style.pointerEvents = 'none'; });
  const r = Array.from(range.getClientRects()).find((rect) => Math.abs(rect.top - box().top - top) < 2);
  const caret = document.caretRangeFromPoint(r.left + 1, (r.top + r.bottom) / 2);
  el.style.webkitUserSelect = '';
  toolbar.querySelectorAll('*').forEach((e) => { e.style.pointerEvents = ''; });
  toolbar.style.pointerEvents = '';
  out.push([seek ? seek[1].args.offset : null, caret && caret.startContainer === el.firstChild ? caret.startOffset : null]);
}
return {out, reading: parseFloat(getComputedStyle(scroller.firstChild).paddingTop)};
)JS"));
    ASSERT_TRUE(lines.ok) << lines.error;
    const json::Value& out = *lines.value.find("out");
    ASSERT_EQ(out.as_array().size(), 6u) << json::to_compact(out);
    for (const json::Value& pair : out.as_array()) {
      EXPECT_EQ(json::to_compact(pair.as_array()[0]), json::to_compact(pair.as_array()[1]))
          << json::to_compact(out);
    }
    if (!appearance.empty()) {
      EXPECT_LT(number(lines.value.find("reading")), 54) << "under the 54 px toolbar";
    }
  }
}

TEST_F(OverlayPage, PlacesTheReadingLineMarkerAndMaskFromTheBoxHeight) {
  float_with(false, true);
  if (HasFatalFailure()) return;
  const PageValue geometry = app->eval(R"JS(
const scroller = document.querySelector('[data-prompter-scroller]');
scroller.scrollTop = 0;
const outer = scroller.parentElement.getBoundingClientRect();
const marker = document.querySelector('[data-prompter-marker]').getBoundingClientRect();
const range = document.createRange();
range.selectNodeContents(document.querySelector('[data-prompter-text]').firstChild);
const first = range.getClientRects()[0];
const style = getComputedStyle(scroller);
return {
  height: outer.height,
  reading: parseFloat(getComputedStyle(scroller.firstChild).paddingTop),
  markerTop: marker.top - outer.top, markerBottom: marker.bottom - outer.top,
  markerLeft: marker.left - outer.left, markerWidth: marker.width,
  mask: style.maskImage, webkitMask: style.webkitMaskImage,
  // Drawn upside down: the first line sits R above the bottom edge.
  firstLineBottom: outer.bottom - first.bottom,
};
)JS");
  ASSERT_TRUE(geometry.ok) << geometry.error;
  const json::Value& g = geometry.value;
  // Default appearance: L = 25 x 1.5, R = max(0.15 H, 1.5 L), at most H / 2.
  const double height = number(g.find("height"));
  const double pitch = 37.5;
  const double reading = std::min(std::max(0.15 * height, 1.5 * pitch), height / 2);
  EXPECT_EQ(height, 220) << "the overlay's default size";
  EXPECT_DOUBLE_EQ(number(g.find("reading")), reading);
  EXPECT_DOUBLE_EQ(number(g.find("markerTop")), reading + 0.2 * pitch);
  EXPECT_DOUBLE_EQ(number(g.find("markerBottom")), reading + 0.8 * pitch);
  EXPECT_EQ(number(g.find("markerLeft")), 0);
  EXPECT_EQ(number(g.find("markerWidth")), 5);
  std::ostringstream stop;
  stop << reading + 1.5 * pitch;
  EXPECT_EQ(g.find("webkitMask")->as_string(),
            "linear-gradient(rgb(0, 0, 0) " + stop.str() + "px, rgba(0, 0, 0, 0) 100%)");
  EXPECT_EQ(g.find("mask")->as_string(), g.find("webkitMask")->as_string());
  // The text box of the first line starts 3 px below its line's top.
  EXPECT_NEAR(number(g.find("firstLineBottom")), reading + 3, 0.01);
}

TEST_F(OverlayPage, MovesTheWindowFromTheGripAndTheToolbarButNotFromAButton) {
  float_with(false, false);
  if (HasFatalFailure()) return;
  // Points in the window of the grip's icon, of the toolbar's own
  // background (left of the grip) and of the "Larger text" button.
  const PageValue points = app->eval(R"JS(
const grip = document.querySelector('[data-vellora-drag-region] > [data-vellora-drag-region]');
const icon = grip.querySelector('svg').getBoundingClientRect();
const larger = document.querySelector('button[aria-label="Larger text"]').getBoundingClientRect();
const g = grip.getBoundingClientRect();
return {
  icon: [icon.left + icon.width / 2, icon.top + icon.height / 2],
  toolbar: [(larger.right + g.left) / 2, g.top + g.height / 2],
  button: [larger.left + larger.width / 2, larger.top + larger.height / 2],
};
)JS");
  ASSERT_TRUE(points.ok) << points.error;
  auto window_at = [&] {
    const PageValue at = app->eval("return [window.screenX, window.screenY];");
    return std::pair{static_cast<int>(number(&at.value.as_array()[0])),
                     static_cast<int>(number(&at.value.as_array()[1]))};
  };
  auto drag_requests = [&] {
    const PageValue sent =
        app->eval("return window.sentOf('plugin:window|start_dragging').length;");
    return sent.ok ? static_cast<int>(number(&sent.value)) : -1;
  };
  // Drags from the point by (dx, dy) where the window is now, moving only
  // once the page has asked for a window drag (or, when it should not, after
  // a second and a half); gives how far the window went.
  auto drag_from = [&](const char* name, int dx, int dy, bool asks) {
    const auto& xy = points.value.find(name)->as_array();
    const auto [left, top] = window_at();
    const int requests = drag_requests();
    EXPECT_TRUE(drag_on_screen(
        left + static_cast<int>(number(&xy[0])), top + static_cast<int>(number(&xy[1])), dx, dy,
        [&] {
          if (asks) {
            EXPECT_TRUE(app->wait_for("window.sentOf('plugin:window|start_dragging').length > " +
                                      std::to_string(requests)));
            std::this_thread::sleep_for(300ms);
          } else {
            std::this_thread::sleep_for(1500ms);
            EXPECT_EQ(drag_requests(), requests) << name;
          }
        }));
    const auto [x, y] = window_at();
    return std::pair{x - left, y - top};
  };

  ASSERT_TRUE(focus_page(*app));
  EXPECT_EQ(drag_from("icon", 100, 50, true), std::pair(100, 50));
  EXPECT_EQ(drag_from("toolbar", 60, 40, true), std::pair(60, 40));
  EXPECT_EQ(drag_from("button", 100, 50, false), std::pair(0, 0));
}

}  // namespace
}  // namespace vellora::pages_test
