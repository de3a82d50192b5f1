// Following tone words in the real overlay: from the end of a word entering
// the virtual microphone to the overlay's text being scrolled there (the next
// word at the reading line), the frame loop's pace while following, and the
// CPU the whole application (its process and WebKit's) takes while following
// and while the overlay is shown but paused.
//
// A private PulseAudio server (desktop/tests/mic/pulse_server.h) takes the
// words through pacat in 10 ms blocks on a fixed schedule, as
// bench_voice_latency does, so the two figures compare; the application runs
// from a temporary folder whose speech model is the tone model.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/<preset>/bin/bench_overlay_follow [words]
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_driver.h"
#include "overlay_session.h"
#include "platform/json/json.h"
#include "pulse_player.h"
#include "pulse_server.h"
#include "tone_audio.h"

namespace vellora::pages_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

using testing::percentile;
using testing::Player;

std::string summary(const std::vector<double>& values) {
  char text[160];
  std::snprintf(text, sizeof text, "median %.1f ms, p95 %.1f ms, max %.1f ms (n=%zu)",
                percentile(values, 0.5), percentile(values, 0.95), percentile(values, 1.0),
                values.size());
  return text;
}

// The fields of /proc/<pid>/stat after the command name (which may hold
// spaces and parentheses), from the state on; empty for a process gone.
std::istringstream stat_after_name(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 > line.size()) return {};
  return std::istringstream(line.substr(close_paren + 2));
}

// The application's processes: the one running `executable` and its
// descendants (WebKit's web and network processes).
std::vector<int> process_tree(const std::filesystem::path& executable) {
  std::map<int, int> parent;
  std::vector<int> roots;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && exe == executable) roots.push_back(pid);
    std::istringstream rest = stat_after_name(pid);
    std::string state;
    int ppid = 0;
    if (!(rest >> state >> ppid)) continue;
    parent[pid] = ppid;
  }
  closedir(proc);
  std::vector<int> tree = roots;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (std::find(tree.begin(), tree.end(), ppid) != tree.end() &&
          std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  return tree;
}

// User plus system CPU time of the processes, in seconds.
double cpu_seconds(const std::vector<int>& pids) {
  double total = 0;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (int pid : pids) {
    std::istringstream rest = stat_after_name(pid);
    std::string field;
    for (int i = 3; i <= 13; ++i) rest >> field;  // up to minflt..cmajflt
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    rest >> utime >> stime;
    total += static_cast<double>(utime + stime) / ticks;
  }
  return total;
}

// CPU share (100 % = one core) of the processes over `duration`.
double cpu_share(const std::vector<int>& pids, std::chrono::seconds duration) {
  const double before = cpu_seconds(pids);
  std::this_thread::sleep_for(duration);
  return 100.0 * (cpu_seconds(pids) - before) / static_cast<double>(duration.count());
}

// The page's extra recording: when each "position" event reached the page.
const char* const kPositionTimes = R"JS(
window.__positions = [];
await window.__VELLORA__.event.listen('position', (e) => window.__positions.push([performance.now(), e.payload.word, e.payload.offset]));
return performance.timeOrigin;
)JS";

int run(std::size_t word_count) {
  PrivateDisplay display;
  testing::PulseServer pulse;
  ToneBundle bundle;
  if (!display.ok() || !pulse.ready() || !bundle.ok()) {
    std::fprintf(stderr, "no X server, PulseAudio server or application folder of its own\n");
    return 1;
  }
  AppDriver app(AppOptions{.executable = bundle.executable()});
  if (!app.started()) {
    std::fprintf(stderr, "%s\n", app.failure().c_str());
    return 1;
  }
  // The words in their order, over and over, eight to a sentence (the
  // script bench_voice_latency follows).
  std::vector<std::string_view> words;
  std::string body;
  for (std::size_t i = 0; i < word_count; ++i) {
    words.push_back(testing::kToneWords[i % testing::kToneWords.size()]);
    if (i > 0) body += (i % 8 == 0) ? ". " : " ";
    body += words.back();
  }
  body += ".";

  app.select_window("overlay");
  app.eval(kRecorder);
  const PageValue origin = app.eval(kPositionTimes);
  if (!origin.ok) return 1;
  const double time_origin = origin.value.as_number().to_double();
  app.select_window("main");
  const std::string id = create_script(app, body);
  invoke(app, "overlay_open", "{scriptId: " + json::quote(id) + "}");
  app.select_window("overlay");
  if (!app.wait_for("window.sentOf('pacer_start').length === 1", 20s)) {
    std::fprintf(stderr, "following never started\n");
    return 1;
  }
  const std::vector<int> processes = process_tree(bundle.executable());

  std::vector<float> audio;
  std::vector<std::size_t> word_ends;
  testing::append_silence(audio, 2.0);
  for (std::string_view word : words) {
    testing::append_tone(audio, word);
    word_ends.push_back(audio.size());
    testing::append_silence(audio, 0.15);
  }
  testing::append_silence(audio, 1.0);

  Player player;
  if (!player.start()) return 1;
  std::this_thread::sleep_for(500ms);
  const double cpu_before = cpu_seconds(processes);
  const auto cpu_from = std::chrono::steady_clock::now();
  constexpr std::size_t kBlock = 160;            // 10 ms
  std::vector<double> entered_ms(words.size());  // page time of each word's end
  std::size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < audio.size(); at += kBlock) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(at * 1000000 / 16000));
    const std::size_t n = std::min(kBlock, audio.size() - at);
    if (!player.write_all(audio.data() + at, n)) break;
    const double now_ms =
        std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count() -
        time_origin;
    while (next < word_ends.size() && word_ends[next] <= at + n) entered_ms[next++] = now_ms;
  }
  std::this_thread::sleep_for(1500ms);
  const double following_cpu =
      100.0 * (cpu_seconds(processes) - cpu_before) /
      std::chrono::duration<double>(std::chrono::steady_clock::now() - cpu_from).count();

  const PageValue recorded = app.eval(R"JS(
return {
  positions: window.__positions,
  readerAt: window.sentOf('pacer_reader_at').map((r) => [r.at, r.args.at]),
  ticks: window.__sent.filter(([, m]) => m.cmd === 'pacer_tick').map(([at, , answered]) => [at, answered ?? null]),
  scrolls: window.__scrolls.filter(([, y]) => y !== null),
};
)JS",
                                      60s);
  if (!recorded.ok) {
    std::fprintf(stderr, "%s\n", recorded.error.c_str());
    return 1;
  }
  auto pairs = [&](const char* key) {
    std::vector<std::vector<double>> rows;
    for (const json::Value& row : recorded.value.find(key)->as_array()) {
      std::vector<double> values;
      for (const json::Value& v : row.as_array())
        values.push_back(v.is_number() ? v.as_number().to_double() : NAN);
      rows.push_back(values);
    }
    return rows;
  };
  const auto positions = pairs("positions");  // [page ms, word, offset]
  const auto reader_at = pairs("readerAt");   // [page ms, at]
  const auto ticks = pairs("ticks");          // [sent ms, answered ms]
  const auto scrolls = pairs("scrolls");      // [page ms, scrollTop]

  // Word i is followed by the first event past it once its tone began to
  // enter; its reader_at is the one sent for that event (in order); it is at
  // the reading line from the first frame whose scroll position reaches that
  // target (less a pixel).
  std::vector<double> total, heard, handed, glide;
  std::size_t missed = 0;
  // Per word, for a look at where the slow ones fall.
  std::ofstream per_word(AppDriver::artifacts_dir() / "overlay-follow-words.csv");
  per_word << "word,heard_ms,handed_ms,glide_ms,total_ms\n";
  std::size_t reader_index = 0;
  std::vector<std::size_t> event_reader(positions.size());
  for (std::size_t e = 0; e < positions.size(); ++e) {
    while (reader_index < reader_at.size() && reader_at[reader_index][0] < positions[e][0])
      ++reader_index;
    event_reader[e] = reader_index < reader_at.size() ? reader_index++ : SIZE_MAX;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double tone_start = entered_ms[i] - 300;
    std::size_t e = 0;
    while (e < positions.size() &&
           !(positions[e][1] > static_cast<double>(i) && positions[e][0] >= tone_start))
      ++e;
    if (e == positions.size() || event_reader[e] == SIZE_MAX) {
      ++missed;
      continue;
    }
    const double sent = reader_at[event_reader[e]][0];
    const double target = reader_at[event_reader[e]][1];
    auto reached = std::find_if(scrolls.begin(), scrolls.end(), [&](const std::vector<double>& s) {
      return s[0] >= positions[e][0] && s[1] >= target - 1;
    });
    if (reached == scrolls.end()) {
      ++missed;
      continue;
    }
    heard.push_back(positions[e][0] - entered_ms[i]);
    handed.push_back(sent - positions[e][0]);
    glide.push_back(std::max(0.0, (*reached)[0] - sent));
    total.push_back(std::max((*reached)[0], sent) - entered_ms[i]);
    per_word << i << ',' << heard.back() << ',' << handed.back() << ',' << glide.back() << ','
             << total.back() << '\n';
  }

  std::vector<double> intervals, round_trips;
  std::size_t long_frames = 0;
  for (std::size_t t = 1; t < ticks.size(); ++t) {
    const double interval = ticks[t][0] - ticks[t - 1][0];
    intervals.push_back(interval);
    if (interval > 20) ++long_frames;
  }
  for (const auto& t : ticks) {
    if (!std::isnan(t[1])) round_trips.push_back(t[1] - t[0]);
  }
  const double span_s = ticks.size() > 1 ? (ticks.back()[0] - ticks.front()[0]) / 1000.0 : 0;

  std::printf("words %zu, followed %zu, missed %zu\n", words.size(), total.size(), missed);
  std::printf("word end -> next word at the reading line: %s\n", summary(total).c_str());
  std::printf("  recognition and event to page (word end -> \"position\" in the page): %s\n",
              summary(heard).c_str());
  std::printf("  event -> pacer_reader_at sent: %s\n", summary(handed).c_str());
  std::printf("  pacer glide (reader_at sent -> scroll at the target): %s\n",
              summary(glide).c_str());
  std::printf(
      "frame loop over %.0f s: %zu ticks, interval median %.2f ms, p99 %.2f ms, longer than 20 ms "
      "%.2f %%\n",
      span_s, ticks.size(), percentile(intervals, 0.5), percentile(intervals, 0.99),
      intervals.empty()
          ? NAN
          : 100.0 * static_cast<double>(long_frames) / static_cast<double>(intervals.size()));
  std::printf("tick round trip: median %.2f ms, p99 %.2f ms, max %.2f ms, over 2 ms %zu\n",
              percentile(round_trips, 0.5), percentile(round_trips, 0.99),
              percentile(round_trips, 1.0),
              static_cast<std::size_t>(std::count_if(round_trips.begin(), round_trips.end(),
                                                     [](double r) { return r > 2; })));
  std::printf("CPU of the application (%zu processes) while following: %.1f %% of one core\n",
              processes.size(), following_cpu);

  // Shown but paused (Space): no run, no frame loop.
  app.eval(
      "window.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', cancelable: true})); return "
      "true;");
  std::this_thread::sleep_for(1s);
  std::printf("CPU while shown and paused: %.1f %% of one core (20 s)\n",
              cpu_share(processes, 20s));
  return 0;
}

}  // namespace
}  // namespace vellora::pages_test

int main(int argc, char** argv) {
  const std::size_t words = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 280;
  return vellora::pages_test::run(words);
}
