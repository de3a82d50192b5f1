// Following the voice in the real application: tone words played into a
// private PulseAudio server's null sink reach the overlay through the
// microphone (its monitor), the tone model and the pacer, and the overlay's
// text scrolls word by word past the reading line; scrolling by hand, Space
// and Escape take over as the reader expects.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_driver.h"
#include "overlay_session.h"
#include "platform/json/json.h"
#include "pulse_server.h"
#include "tone_audio.h"
#include "tone_wav.h"

namespace vellora::pages_test {
namespace {

using namespace std::chrono_literals;
using vellora::testing::kToneWords;

// The tone model's words, one per line.
std::string script_body() {
  std::string body;
  for (std::string_view word : kToneWords) {
    if (!body.empty()) body += '\n';
    body += word;
  }
  return body;
}

std::vector<int> word_offsets() {
  std::vector<int> offsets;
  int at = 0;
  for (std::string_view word : kToneWords) {
    offsets.push_back(at);
    at += static_cast<int>(word.size()) + 1;
  }
  return offsets;
}

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

class OverlayVoice : public ::testing::Test, protected OverlaySession {
 protected:
  void SetUp() override {
    const std::string failure = start_with_script(script_body());
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(invoke(*app, "overlay_open", "{scriptId: " + json::quote(id) + "}").ok);
    ASSERT_TRUE(app->select_window("overlay"));
    ASSERT_TRUE(wait_for_status("listening"));
    ASSERT_TRUE(app->wait_for("window.sentOf('pacer_start').length === 1"));
    ASSERT_TRUE(wait_for_microphone());
    // Where each line sits: word i's scroll target is its line's top.
    const PageValue tops = app->eval(R"JS(
const el = document.querySelector('[data-prompter-text]');
const range = document.createRange();
range.selectNodeContents(el.firstChild);
const top = el.getBoundingClientRect().top;
const tops = [];
for (const rect of range.getClientRects()) {
  if (tops.length === 0 || Math.abs(tops.at(-1) - (rect.top - top)) >= 2) tops.push(rect.top - top);
}
return {tops, height: el.getBoundingClientRect().height};
)JS");
    ASSERT_TRUE(tops.ok) << tops.error;
    for (const json::Value& top : tops.value.find("tops")->as_array()) {
      line_tops.push_back(top.as_number().to_double());
    }
    text_height = tops.value.find("height")->as_number().to_double();
    ASSERT_EQ(line_tops.size(), kToneWords.size());
  }

  bool wait_for_status(const std::string& state) {
    return app->wait_for("window.__VELLORA__.invoke('voice_status', {}).then((s) => s.state === " +
                         json::quote(state) + ")");
  }

  // The listening run has the microphone open: its capture stream exists.
  static bool wait_for_microphone() {
    for (int i = 0; i < 100; ++i) {
      if (!output_of("pactl list short source-outputs").empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  double page_now() {
    const PageValue now = app->eval("return performance.now();");
    return now.ok ? now.value.as_number().to_double() : 0;
  }

  // Plays the words (0.3 s tones, 0.15 s apart) into the microphone, then
  // waits for the text to reach `until` px (the next word's line, or the end
  // of the text), or, without it, for a second and a half.
  void say(std::size_t first, std::size_t end, std::optional<double> until = std::nullopt) {
    std::vector<std::string_view> words(kToneWords.begin() + first, kToneWords.begin() + end);
    const auto wav = pulse.folder() / "words.wav";
    ASSERT_TRUE(vellora::testing::write_wav_16k(wav, vellora::testing::tone_words(words)));
    ASSERT_EQ(run_program(
                  {"paplay", "--device=" + std::string(testing::PulseServer::kSink), wav.string()}),
              0);
    if (until) {
      EXPECT_TRUE(app->wait_for("document.querySelector('[data-prompter-scroller]').scrollTop >= " +
                                    std::to_string(*until - 2),
                                10s));
    }
    std::this_thread::sleep_for(until ? 500ms : 1500ms);
  }

  // The line at the reading line in every frame since page time `since`,
  // without repeats: the words in the order they passed the reading line.
  std::vector<int> lines_passed(double since) {
    const PageValue scrolls =
        app->eval("return window.__scrolls.filter(([at]) => at >= " + std::to_string(since) +
                  ").map(([, y]) => y);");
    std::vector<int> lines;
    if (!scrolls.ok) return lines;
    for (const json::Value& y : scrolls.value.as_array()) {
      if (!y.is_number()) continue;
      lines.push_back(line_at(y.as_number().to_double()));
      if (lines.size() > 1 && lines[lines.size() - 2] == lines.back()) lines.pop_back();
    }
    return lines;
  }

  int line_at(double y) const {
    int line = 0;
    for (std::size_t i = 0; i < line_tops.size(); ++i) {
      if (line_tops[i] <= y + 2) line = static_cast<int>(i);
    }
    return line;
  }

  double scroll_top() {
    const PageValue y =
        app->eval("return document.querySelector('[data-prompter-scroller]').scrollTop;");
    return y.ok ? y.value.as_number().to_double() : -1;
  }

  // Leaves the text by hand at the line of word `word` and waits for the
  // quiet period's re-seek; gives the offset it sought.
  std::optional<int> scroll_by_hand_to(std::size_t word) {
    const PageValue sought = app->eval(
        "const from = window.__sent.length;\n"
        "window.scrollByHand(" +
        std::to_string(line_tops[word] + 1) +
        ");\n"
        "for (let i = 0; i < 100; i++) {\n"
        "  await new Promise((r) => setTimeout(r, 20));\n"
        "  const reset = window.__sent.slice(from).find(([, m]) => m.cmd === 'pacer_reset');\n"
        "  const seek = window.__sent.slice(from).find(([, m]) => m.cmd === 'voice_seek');\n"
        "  if (reset && seek) return seek[1].args.offset;\n"
        "}\n"
        "return null;");
    if (!sought.ok || !sought.value.is_number()) return std::nullopt;
    std::this_thread::sleep_for(100ms);  // the answers are in; following is back on
    return static_cast<int>(sought.value.as_number().to_double());
  }

  // A real key press (X's keyboard, into the focused overlay window).
  bool press(const std::string& key) {
    if (!focus_page(*app)) return false;
    const bool sent = run_program({"xdotool", "key", key}) == 0;
    std::this_thread::sleep_for(100ms);
    return sent;
  }

  // The overlay's X window: of the windows named after the product, the one
  // where the overlay page lies.
  std::string overlay_x_window() {
    const PageValue box =
        app->eval("return [window.screenX, window.screenY, outerWidth, outerHeight].join(',');");
    if (!box.ok || !box.value.is_string()) return "";
    std::istringstream ids(output_of("xdotool search --name '^Vellora$'"));
    for (std::string window; std::getline(ids, window);) {
      std::istringstream shell(output_of("xdotool getwindowgeometry --shell " + window));
      std::string place;
      for (std::string line; std::getline(shell, line);) {
        if (line.starts_with("X=") || line.starts_with("Y=") || line.starts_with("WIDTH=") ||
            line.starts_with("HEIGHT=")) {
          place += (place.empty() ? "" : ",") + line.substr(line.find('=') + 1);
        }
      }
      if (place == box.value.as_string()) return window;
    }
    return "";
  }

  std::vector<int> range(int first, int end) {
    std::vector<int> lines;
    for (int i = first; i < end; ++i) lines.push_back(i);
    return lines;
  }

  std::vector<double> line_tops;
  double text_height = 0;
};

TEST_F(OverlayVoice, FollowsSpokenWordsAndHandsOverToTheReader) {
  const std::vector<int> offsets = word_offsets();

  // "the" to "over": each word passes the reading line in turn, and the text
  // stops with the next word to read, "lazy", there.
  double since = page_now();
  say(0, 6, line_tops[6]);
  EXPECT_EQ(lines_passed(since), range(0, 7));
  EXPECT_TRUE(save_screen("overlay-following-plain"));

  // By hand to "this": following goes on from there to the end of the text.
  EXPECT_EQ(scroll_by_hand_to(10), offsets[10]);
  since = page_now();
  say(10, 16, text_height);
  EXPECT_EQ(lines_passed(since), range(10, 16));
  EXPECT_NEAR(scroll_top(), text_height, 2) << "the end of the text sits at the reading line";

  // Paused with Space, the text stays while words are spoken; Space again
  // starts from the line at the reading line.
  ASSERT_TRUE(invoke(*app, "save_appearance", "{appearance: {mirror_vertical: true}}").ok);
  EXPECT_EQ(scroll_by_hand_to(2), offsets[2]);
  ASSERT_TRUE(press("space"));
  ASSERT_TRUE(wait_for_status("ready"));
  since = page_now();
  say(2, 6);
  EXPECT_EQ(lines_passed(since), std::vector<int>{2});
  ASSERT_TRUE(press("space"));
  ASSERT_TRUE(wait_for_status("listening"));
  ASSERT_TRUE(wait_for_microphone());
  EXPECT_TRUE(app->wait_for("window.sentOf('voice_listen').at(-1).args.offset === " +
                            std::to_string(offsets[2])));
  since = page_now();
  say(2, 6, line_tops[6]);
  EXPECT_EQ(lines_passed(since), range(2, 7));
  EXPECT_TRUE(save_screen("overlay-following-upside-down"));

  // Escape hides the overlay and lets the microphone go.
  EXPECT_NE(output_of("pactl list short source-outputs"), "");
  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(app->wait_for("document.visibilityState === 'hidden'"));
  EXPECT_TRUE(wait_for_status("ready"));
  EXPECT_TRUE(app->wait_for("window.sentOf('pacer_stop').length >= 2"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(output_of("pactl list short source-outputs"), "");
}

// Another program destroying the overlay ends following: the microphone is
// let go, and the application goes on without its overlay.
TEST_F(OverlayVoice, TheOverlayDestroyedByAnotherProgramLetsTheMicrophoneGo) {
  const std::string window = overlay_x_window();
  ASSERT_FALSE(window.empty()) << "no X window where the overlay page lies";
  ASSERT_EQ(run_program({"xdotool", "windowclose", window}), 0);
  bool released = false;
  for (int i = 0; i < 100 && !released; ++i) {
    std::this_thread::sleep_for(50ms);
    released = output_of("pactl list short source-outputs").empty();
  }
  EXPECT_TRUE(released) << "the microphone is still open";
  ASSERT_TRUE(app->select_window("main"));
  EXPECT_TRUE(wait_for_status("ready"));
  const PageValue opened = app->eval(
      "return await window.__VELLORA__.invoke('overlay_open', {scriptId: " + json::quote(id) +
      "}).then(() => 'opened', (e) => String(e));");
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value.as_string(), "The overlay isn't available.");
}

}  // namespace
}  // namespace vellora::pages_test
