// One animation frame of the pacer while it follows a reader. Goal: at most
// 1 µs per frame.
#include <benchmark/benchmark.h>

#include "pacer/pacer.h"
#include "pacer/pacer_map.h"

namespace {

void BM_PacerTick(benchmark::State& state) {
  vellora::Pacer pacer(48.0f, 0.0f, 60.0f);
  double now_ms = 0.0;
  float reader = 0.0f;
  int frame = 0;
  for (auto _ : state) {
    now_ms += 16.6;
    // A new reading position every 15 frames (about 4 a second), timed with
    // the frame it arrives in: pausing the timer around it would cost more
    // than the tick itself.
    if (++frame == 15) {
      frame = 0;
      reader += 12.0f;
      pacer.reader_at(reader, now_ms);
    }
    benchmark::DoNotOptimize(pacer.tick(now_ms));
  }
}
BENCHMARK(BM_PacerTick);

// The command body: the map's lock, the pacer's lock and the tick.
void BM_PacerTickCommand(benchmark::State& state) {
  vellora::PacerMap pacers;
  vellora::pacer_start(pacers, "overlay", 48.0f, 0.0f, 60.0f);
  vellora::pacer_reader_at(pacers, "overlay", 400.0f, 0.0);
  double now_ms = 0.0;
  for (auto _ : state) {
    now_ms += 16.6;
    benchmark::DoNotOptimize(vellora::pacer_tick(pacers, "overlay", now_ms));
  }
}
BENCHMARK(BM_PacerTickCommand);

}  // namespace

BENCHMARK_MAIN();
