// Latency of a listening run over real capture: from the end of a spoken
// (tone) word entering the virtual microphone to its "position" event.
//
// A private PulseAudio server (desktop/tests/mic/pulse_server.h) has a null
// sink whose monitor is the default source. The program prepares the tone
// model for a generated script of 120 words, starts a listening run, and
// plays the words in real time into the sink through pacat, writing 10 ms
// blocks on a fixed schedule; a word's end enters when a native client on the
// monitor (parec, 5 ms of buffering) receives its last loud sample. Word i is
// followed when an event reports a word after it. Reported per run: median
// and 95th percentile of the latency, words never followed, and how long the
// recognitions took (from the listening thread's log).
//
// Under load, run the machine busy beside it, for example
//
//   stress-ng --cpu 7 --timeout 90s & build/<preset>/bin/bench_voice_latency
//       --benchmark_filter=WordTo
//
// The floor is one recognition step (4000 samples, 250 ms) plus one 20 ms
// pass: a word's end waits on average half a step for the next recognition.
//
// Run each benchmark on its own (--benchmark_filter): ALSA reads its
// configuration once per process, and a second private server in the same
// process is reached less directly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "mic/mic_capture.h"
#include "platform/json/read.h"
#include "platform/json/reader.h"
#include "pulse_player.h"
#include "pulse_server.h"
#include "state/app_paths.h"
#include "state/app_state.h"
#include "state/script_library.h"
#include "tone_audio.h"
#include "tracker/tracker.h"
#include "voice/voice_commands.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kWords = 120;

// Position events with the time they were sent.
class TimedSink final : public EventSink {
 public:
  struct Event {
    Clock::time_point at;
    uint32_t word = 0;
  };
  void emit_all(std::string_view event, std::string payload_json) override {
    const Clock::time_point now = Clock::now();
    if (event != "position") return;
    auto value = json::parse(payload_json);
    if (!value) return;
    std::lock_guard lock(mutex_);
    events_.push_back({now, *json::read_u32(*value->find("word"))});
  }
  void emit_to(std::string_view, std::string_view, std::string) override {}
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

// A script of the tone words in their order, over and over: each word's
// neighbours are the same wherever it appears, 16 words apart, so the
// alignment near the reading position has one place to match.
std::vector<std::string_view> script_words() {
  std::vector<std::string_view> words;
  while (words.size() < kWords) words.push_back(testing::kToneWords[words.size() % 16]);
  return words;
}

using testing::percentile;
using testing::Player;

void BM_WordToPositionLatency(benchmark::State& bench) {
  testing::PulseServer server;
  if (!server.ready()) {
    bench.SkipWithError("the PulseAudio server did not start");
    return;
  }
  const fs::path data = server.folder() / "data";
  auto paths = init_app_paths(data, data / "recordings");
  if (!paths) {
    bench.SkipWithError("no data folder");
    return;
  }
  AppState state(fs::path(VELLORA_TEST_MODELS) / "tone", *paths);
  const std::vector<std::string_view> words = script_words();
  std::string body;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) body += (i % 8 == 0) ? ". " : " ";
    body += words[i];
  }
  body += ".";
  auto created = new_script(**paths);
  if (!created || !update_script(**paths, created->id, "Latency", body)) {
    bench.SkipWithError("cannot store the script");
    return;
  }

  auto sink = std::make_shared<TimedSink>();
  auto host = std::make_shared<VoiceHost>();
  host->state = &state;
  host->events = sink;
  host->run_blocking = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
  host->open_microphone = [] { return open_microphone(); };
  if (auto prepared = prepare_voice(host, created->id); !prepared) {
    bench.SkipWithError(prepared.error().c_str());
    return;
  }

  for (auto _ : bench) {
    std::vector<float> audio;
    // A long lead: pacat takes a moment to start draining its pipe.
    testing::append_silence(audio, 2.0);
    for (std::string_view word : words) {
      testing::append_tone(audio, word);
      testing::append_silence(audio, 0.15);
    }
    testing::append_silence(audio, 1.0);

    // The listening thread logs how long each recognition took.
    log::LogCapture recognitions;
    if (!voice_listen(host, 0)) {
      bench.SkipWithError("cannot listen");
      return;
    }
    // Each word's end as it enters the virtual microphone, seen by a native
    // client on the monitor.
    testing::ToneEnds tone_ends(48000);
    testing::MonitorRecorder monitor(
        [&tone_ends](std::span<const float> block) { tone_ends.feed(block); }, 5);
    // 500 ms of playback buffer: on a busy machine pacat is held off longer
    // than a short buffer lasts, and a tone that an underrun breaks is heard
    // as two words, which sends the tracker a whole script period astray.
    Player player;
    if (!player.start(500)) {
      bench.SkipWithError("cannot start pacat");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // microphone and player up

    constexpr std::size_t kBlock = 160;  // 10 ms
    const Clock::time_point start = Clock::now();
    for (std::size_t at = 0; at < audio.size(); at += kBlock) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(at * 1000000 / 16000));
      const std::size_t n = std::min(kBlock, audio.size() - at);
      if (!player.write_all(audio.data() + at, n)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    stop_listening(state, *sink);
    const std::vector<Clock::time_point> entered = tone_ends.ends();
    if (entered.size() != words.size()) {
      const std::string error = "the monitor heard " + std::to_string(entered.size()) +
                                " tones for " + std::to_string(words.size()) + " words";
      bench.SkipWithError(error.c_str());
      return;
    }

    const std::vector<TimedSink::Event> events = sink->events();
    std::vector<double> latencies_ms;
    std::size_t missed = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Word i is followed by the first move past it once its tone has
      // started to enter (300 ms before its end); a move that early cannot
      // have come from hearing it. The tone model often hears a word before
      // its tone ends: that event counts as a negative latency.
      const Clock::time_point tone_start = entered[i] - std::chrono::milliseconds(300);
      auto followed = std::find_if(events.begin(), events.end(), [&](const TimedSink::Event& e) {
        return e.word > i && e.at >= tone_start;
      });
      if (followed == events.end()) {
        ++missed;
        continue;
      }
      latencies_ms.push_back(
          std::chrono::duration<double, std::milli>(followed->at - entered[i]).count());
    }
    if (std::getenv("VELLORA_BENCH_DUMP") != nullptr) {
      for (double l : latencies_ms) std::fprintf(stderr, "%.0f ", l);
      std::fprintf(stderr, "\nevents:");
      for (const auto& e : events)
        std::fprintf(stderr, " %u@%.0f", e.word,
                     std::chrono::duration<double, std::milli>(e.at - entered[0]).count());
      std::fprintf(stderr, "\n");
      for (const log::Record& record : recognitions.records())
        std::fprintf(stderr, "%s\n", record.text.c_str());
    }
    // The same from the start of each tone (300 ms before its end).
    std::vector<double> from_start_ms;
    for (double latency : latencies_ms) from_start_ms.push_back(latency + 300.0);
    if (latencies_ms.empty()) {
      bench.SkipWithError("no word was followed");
      return;
    }
    bench.counters["words"] = static_cast<double>(words.size());
    bench.counters["followed"] = static_cast<double>(latencies_ms.size());
    bench.counters["missed"] = static_cast<double>(missed);
    bench.counters["median_ms"] = percentile(latencies_ms, 0.5);
    bench.counters["p95_ms"] = percentile(latencies_ms, 0.95);
    bench.counters["max_ms"] = percentile(latencies_ms, 1.0);
    std::vector<double> recognition_ms;
    std::size_t stream_errors = 0;
    for (const log::Record& record : recognitions.records()) {
      if (record.text.starts_with("heard ("))
        recognition_ms.push_back(std::strtod(record.text.c_str() + 7, nullptr));
      if (record.text.starts_with("microphone: ")) ++stream_errors;
    }
    bench.counters["stream_errors"] = static_cast<double>(stream_errors);
    if (!recognition_ms.empty()) {
      bench.counters["recognition_median_ms"] = percentile(recognition_ms, 0.5);
      bench.counters["recognition_p95_ms"] = percentile(recognition_ms, 0.95);
      bench.counters["recognition_max_ms"] = percentile(recognition_ms, 1.0);
    }
    bench.counters["start_median_ms"] = percentile(from_start_ms, 0.5);
    bench.counters["start_p95_ms"] = percentile(from_start_ms, 0.95);
  }
}
// The same words pushed straight into a tracker in 20 ms blocks, no capture:
// the latency the tracker alone adds, in audio time (word end to the block
// whose push moved past it), plus the time that push took.
void BM_TrackerOnlyLatency(benchmark::State& bench) {
  const std::vector<std::string_view> words = script_words();
  std::string body;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) body += (i % 8 == 0) ? ". " : " ";
    body += words[i];
  }
  for (auto _ : bench) {
    auto tracker = Tracker::create((fs::path(VELLORA_TEST_MODELS) / "tone").string(), body);
    if (!tracker) {
      bench.SkipWithError("cannot load the tone model");
      return;
    }
    std::vector<float> audio;
    std::vector<std::size_t> word_ends;
    testing::append_silence(audio, 0.5);
    for (std::string_view word : words) {
      testing::append_tone(audio, word);
      word_ends.push_back(audio.size());
      testing::append_silence(audio, 0.15);
    }
    testing::append_silence(audio, 1.0);
    std::vector<double> latencies_ms;
    std::vector<double> push_ms;
    std::size_t next = 0;
    for (std::size_t at = 0; at < audio.size(); at += 320) {
      const std::size_t n = std::min<std::size_t>(320, audio.size() - at);
      const Clock::time_point before = Clock::now();
      auto moved = tracker->push_samples(std::span<const float>(audio).subspan(at, n));
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
      if (!moved) continue;
      push_ms.push_back(took);
      while (next < word_ends.size() && moved->word > next) {
        // Negative when the word was heard before its tone ended.
        latencies_ms.push_back(
            (static_cast<double>(at + n) - static_cast<double>(word_ends[next])) / 16.0 + took);
        ++next;
      }
    }
    if (latencies_ms.empty()) {
      bench.SkipWithError("no word was followed");
      return;
    }
    bench.counters["followed"] = static_cast<double>(latencies_ms.size());
    bench.counters["median_ms"] = percentile(latencies_ms, 0.5);
    bench.counters["p95_ms"] = percentile(latencies_ms, 0.95);
    bench.counters["push_median_ms"] = percentile(push_ms, 0.5);
  }
}
BENCHMARK(BM_TrackerOnlyLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real capture layer, with every block the stream delivers shown to a
// burst clock on its way to the microphone's buffer.
class TappedHost final : public audio::CaptureHost {
 public:
  explicit TappedHost(testing::BurstClock& clock)
      : real_(audio::make_portaudio_host()), clock_(clock) {}
  std::unique_ptr<audio::InputDevice> default_input_device() override {
    std::unique_ptr<audio::InputDevice> device = real_->default_input_device();
    if (device == nullptr) return nullptr;
    return std::make_unique<Device>(std::move(device), clock_);
  }

 private:
  class Device final : public audio::InputDevice {
   public:
    Device(std::unique_ptr<audio::InputDevice> real, testing::BurstClock& clock)
        : real_(std::move(real)), clock_(clock) {}
    Result<std::string, audio::AudioError> name() const override { return real_->name(); }
    Result<audio::InputConfig, audio::AudioError> default_input_config() const override {
      return real_->default_input_config();
    }
    Result<std::unique_ptr<audio::InputStream>, audio::AudioError> build_input_stream(
        const audio::StreamConfig& config, audio::DataCallback on_data,
        audio::ErrorCallback on_error) override {
      testing::BurstClock& clock = clock_;
      audio::DataCallback tapped = std::visit(
          [&clock](auto forward) -> audio::DataCallback {
            using Block = typename decltype(forward)::argument_type;
            using Sample = std::remove_const_t<typename Block::element_type>;
            const float full_scale = std::is_same_v<Sample, float>          ? 1.0f
                                     : std::is_same_v<Sample, std::int16_t> ? 32768.0f
                                                                            : 2147483648.0f;
            return std::function<void(Block)>([&clock, forward, full_scale](Block block) {
              clock.feed(block, full_scale);
              forward(block);
            });
          },
          std::move(on_data));
      return real_->build_input_stream(config, std::move(tapped), std::move(on_error));
    }

   private:
    std::unique_ptr<audio::InputDevice> real_;
    testing::BurstClock& clock_;
  };

  std::unique_ptr<audio::CaptureHost> real_;
  testing::BurstClock& clock_;
};

// The capture path alone: from a tone burst's start being written into the
// sink to the stream's data callback that carries it (callback_*), and to
// the first 16 kHz block that carries it out of take_16k, taken every <arg>
// ms (median_ms, p95_ms; 20 ms is the listening thread's pass). The stages before the callback are
// in bench_capture_stages.
void BM_CaptureDelay(benchmark::State& bench) {
  testing::PulseServer server;
  if (!server.ready()) {
    bench.SkipWithError("the PulseAudio server did not start");
    return;
  }
  for (auto _ : bench) {
    testing::BurstClock at_callback;
    TappedHost host(at_callback);
    Result<MicCapture, std::string> mic = open_microphone(host);
    if (!mic) {
      bench.SkipWithError(mic.error().c_str());
      return;
    }
    Player player;
    if (!player.start()) {
      bench.SkipWithError("cannot start pacat");
      return;
    }
    // Taken on a thread of its own, as the listening thread does: the
    // writer blocks whenever pacat's pipe is full.
    testing::BurstClock at_take;
    std::atomic<bool> stop{false};
    std::thread taker([&] {
      while (!stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(bench.range(0)));
        const std::vector<float> taken = mic->take_16k();
        at_take.feed(std::span<const float>(taken), 1.0f);
      }
    });
    testing::BurstClock at_monitor;
    testing::MonitorRecorder monitor(at_monitor, 5);
    auto delays =
        testing::burst_delays_ms(player, {&at_callback, &at_take, &at_monitor}, 20, [] {});
    stop.store(true);
    taker.join();
    // The first burst also waits for the stream to start.
    for (auto& each : delays) each.erase(each.begin());
    const std::vector<double>& callback_ms = delays[0];
    const std::vector<double>& take_ms = delays[1];
    const std::vector<double>& monitor_ms = delays[2];
    if (std::isnan(percentile(take_ms, 0.5))) {
      bench.SkipWithError("no burst came back");
      return;
    }
    bench.counters["median_ms"] = percentile(take_ms, 0.5);
    bench.counters["p95_ms"] = percentile(take_ms, 0.95);
    bench.counters["callback_median_ms"] = percentile(callback_ms, 0.5);
    bench.counters["monitor_median_ms"] = percentile(monitor_ms, 0.5);
    // What the application adds: from the monitor to the stream's callback,
    // and to take_16k, burst by burst.
    const std::vector<double> to_callback = testing::differences(callback_ms, monitor_ms);
    const std::vector<double> own = testing::differences(take_ms, monitor_ms);
    bench.counters["own_callback_median_ms"] = percentile(to_callback, 0.5);
    bench.counters["own_median_ms"] = percentile(own, 0.5);
    bench.counters["own_p95_ms"] = percentile(own, 0.95);
  }
}
BENCHMARK(BM_CaptureDelay)->Arg(2)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_WordToPositionLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vellora

BENCHMARK_MAIN();
