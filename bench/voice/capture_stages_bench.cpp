// Where the capture delay goes: tone bursts played into the private
// PulseAudio server's null sink (pacat), timed out of each stage of the path
// the microphone takes, beside a native PulseAudio client on the sink's
// monitor (parec with 5 ms of buffering) that shows what playback, sink and
// monitor take. stage_* is a stage less that client, burst by burst.
//
//   Pulse/<ms>             parec asking for <ms> of buffering
//   Alsa/<period>          ALSA's pulse plugin (the "default" device), read
//                          with periods of <period> µs, four to the buffer
//   PortAudio/0/0/0        a PortAudio input stream as the capture layer
//                          opens it (its default high latency and block size)
//   PortAudio/1/0/0        with its low latency
//   PortAudio/2/<ms>/<n>   with <ms> of latency and blocks of <n> frames
//
// The microphone itself, through take_16k, is BM_CaptureDelay in
// bench_voice_latency. Run each benchmark in a process of its own (ALSA reads
// its configuration once per process):
//
//   for f in $(build/<preset>/bin/bench_capture_stages --benchmark_list_tests); do
//     build/<preset>/bin/bench_capture_stages --benchmark_filter="$f"; done
//
// Each prints what the server reports for its streams (pactl) on stderr.
#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>
#include <portaudio.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pulse_player.h"

namespace vellora {
namespace {

using testing::BurstClock;
using testing::Player;

constexpr int kBursts = 20;

// The server's own figures for the streams now connected.
void print_server_latencies() {
  FILE* pactl = popen("pactl list sink-inputs; pactl list source-outputs; pactl list sinks", "r");
  if (pactl == nullptr) return;
  char line[512];
  while (fgets(line, sizeof line, pactl) != nullptr) {
    const std::string text = line;
    if (text.find("Latency") != std::string::npos || text.find("#") != std::string::npos ||
        text.find("application.name") != std::string::npos)
      std::fputs(line, stderr);
  }
  pclose(pactl);
}

// Plays the bursts with a native client on the monitor beside the stage:
// median_ms and p95_ms from the write to the stage, monitor_* to the native
// client, and stage_* the stage less the client, burst by burst (the playback
// side's jitter cancels out). The first burst also waits for start-up.
void measure(benchmark::State& bench, Player& player, BurstClock& stage) {
  BurstClock monitor;
  testing::MonitorRecorder recorder(monitor, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  print_server_latencies();
  auto delays = testing::burst_delays_ms(player, {&stage, &monitor}, kBursts, [] {});
  for (auto& each : delays) each.erase(each.begin());
  const std::vector<double> own = testing::differences(delays[0], delays[1]);
  if (std::isnan(testing::percentile(own, 0.5))) {
    bench.SkipWithError("no burst came back");
    return;
  }
  bench.counters["median_ms"] = testing::percentile(delays[0], 0.5);
  bench.counters["p95_ms"] = testing::percentile(delays[0], 0.95);
  bench.counters["monitor_median_ms"] = testing::percentile(delays[1], 0.5);
  bench.counters["stage_median_ms"] = testing::percentile(own, 0.5);
  bench.counters["stage_p95_ms"] = testing::percentile(own, 0.95);
}

// parec on the monitor asking for <ms> of buffering, against the 5 ms one.
void BM_Pulse(benchmark::State& bench) {
  testing::PulseServer server;
  if (!server.ready()) return bench.SkipWithError("the PulseAudio server did not start");
  for (auto _ : bench) {
    Player player;
    if (!player.start()) return bench.SkipWithError("cannot start pacat");
    BurstClock clock;
    testing::MonitorRecorder recorder(clock, static_cast<int>(bench.range(0)));
    measure(bench, player, clock);
  }
}
BENCHMARK(BM_Pulse)->Arg(5)->Arg(30)->Iterations(1)->UseRealTime();

// ALSA's default device (the pulse plugin) at 44.1 kHz (what PortAudio
// reports as its rate) stereo 16-bit, read one period at a time.
void BM_Alsa(benchmark::State& bench) {
  testing::PulseServer server;
  if (!server.ready()) return bench.SkipWithError("the PulseAudio server did not start");
  for (auto _ : bench) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, 0) < 0)
      return bench.SkipWithError("cannot open ALSA's default device");
    unsigned int period_us = static_cast<unsigned int>(bench.range(0));
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1,
                           4 * period_us) < 0)
      return bench.SkipWithError("cannot set the ALSA parameters");
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_get_params(pcm, &buffer, &period);
    bench.counters["alsa_period_frames"] = static_cast<double>(period);
    bench.counters["alsa_buffer_frames"] = static_cast<double>(buffer);
    snd_pcm_start(pcm);
    BurstClock clock;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      std::vector<std::int16_t> block(period * 2);
      while (!stop.load()) {
        const snd_pcm_sframes_t n = snd_pcm_readi(pcm, block.data(), period);
        if (n < 0) {
          snd_pcm_recover(pcm, static_cast<int>(n), 1);
          continue;
        }
        clock.feed(std::span<const std::int16_t>(block.data(), static_cast<std::size_t>(n) * 2),
                   32768.0f);
      }
    });
    Player player;
    if (!player.start()) return bench.SkipWithError("cannot start pacat");
    measure(bench, player, clock);
    stop.store(true);
    reader.join();
    snd_pcm_close(pcm);
  }
}
BENCHMARK(BM_Alsa)->Arg(5000)->Arg(10000)->Arg(40000)->Iterations(1)->UseRealTime();

int pa_callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                PaStreamCallbackFlags, void* user) {
  if (input != nullptr) {
    static_cast<BurstClock*>(user)->feed(
        std::span<const float>(static_cast<const float*>(input), frames * 2), 1.0f);
  }
  return paContinue;
}

void BM_PortAudio(benchmark::State& bench) {
  testing::PulseServer server;
  if (!server.ready()) return bench.SkipWithError("the PulseAudio server did not start");
  for (auto _ : bench) {
    if (Pa_Initialize() != paNoError) return bench.SkipWithError("PortAudio did not start");
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    bench.counters["default_low_ms"] = info->defaultLowInputLatency * 1000.0;
    bench.counters["default_rate"] = info->defaultSampleRate;
    bench.counters["max_channels"] = info->maxInputChannels;
    bench.counters["default_high_ms"] = info->defaultHighInputLatency * 1000.0;
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = 2;
    input.sampleFormat = paFloat32;
    unsigned long frames = paFramesPerBufferUnspecified;
    switch (bench.range(0)) {
      case 0: input.suggestedLatency = info->defaultHighInputLatency; break;
      case 1: input.suggestedLatency = info->defaultLowInputLatency; break;
      default:
        input.suggestedLatency = static_cast<double>(bench.range(1)) / 1000.0;
        frames = static_cast<unsigned long>(bench.range(2));
        break;
    }
    BurstClock clock;
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, &input, nullptr, info->defaultSampleRate, frames, paNoFlag,
                      pa_callback, &clock) != paNoError)
      return bench.SkipWithError("cannot open the stream");
    bench.counters["stream_latency_ms"] = Pa_GetStreamInfo(stream)->inputLatency * 1000.0;
    Pa_StartStream(stream);
    Player player;
    if (!player.start()) return bench.SkipWithError("cannot start pacat");
    measure(bench, player, clock);
    Pa_CloseStream(stream);
    Pa_Terminate();
  }
}
BENCHMARK(BM_PortAudio)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 10, 240})
    ->Args({2, 20, 480})
    ->Args({2, 5, 240})
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace vellora

BENCHMARK_MAIN();
