// Calls a trivial command through the whole dispatch, one call at a time.
// The page clock is coarse (about 1 ms), so calls are timed in batches of
// 100 and each batch gives one time per call.
const { invoke } = window.__VELLORA__;
const batches = 100;
const perBatch = 100;
for (let i = 0; i < 500; i++) await invoke('noop', {});
const times = new Float64Array(batches);
const started = performance.now();
for (let b = 0; b < batches; b++) {
  const t0 = performance.now();
  for (let i = 0; i < perBatch; i++) await invoke('noop', { i });
  times[b] = (performance.now() - t0) / perBatch;
}
const total = performance.now() - started;
times.sort();
const at = (q) => times[Math.min(batches - 1, Math.floor(q * batches))];
await invoke('result', {
  calls: batches * perBatch,
  median: at(0.5),
  p90: at(0.9),
  min: times[0],
  max: times[batches - 1],
  mean: total / (batches * perBatch),
});
