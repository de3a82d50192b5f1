#!/usr/bin/env python3
"""Checks the log-mel features against an independent numpy computation.

For a set of settings (the realistic 512/400/160 with 128 Slaney bands, odd FFT
sizes, odd window offsets, short, long and missing filter-bank rows) and
random audio, runs mel_features_dump and compares every feature with numpy's.
numpy's FFT rounds differently from FFTW, so features may differ by a few
32-bit rounding steps, never more.

usage: mel_numpy_check.py <path to mel_features_dump>
"""
import os
import subprocess
import sys
import tempfile

import numpy as np


def slaney_mel_bank(sample_rate, n_fft, n_mels, f_min=0.0, f_max=None):
    """Slaney-scale triangular filters with Slaney area normalisation."""
    f_max = sample_rate / 2 if f_max is None else f_max

    def hz_to_mel(hz):
        hz = np.asarray(hz, dtype=np.float64)
        linear = hz / (200.0 / 3)
        log_start = 1000.0 / (200.0 / 3)
        return np.where(hz >= 1000.0,
                        log_start + np.log(np.maximum(hz, 1e-10) / 1000.0) / (np.log(6.4) / 27.0),
                        linear)

    def mel_to_hz(mel):
        mel = np.asarray(mel, dtype=np.float64)
        log_start = 1000.0 / (200.0 / 3)
        return np.where(mel >= log_start,
                        1000.0 * np.exp((np.log(6.4) / 27.0) * (mel - log_start)),
                        mel * (200.0 / 3))

    bins = n_fft // 2 + 1
    fft_hz = np.linspace(0, sample_rate / 2, bins)
    mel_hz = mel_to_hz(np.linspace(hz_to_mel(f_min), hz_to_mel(f_max), n_mels + 2))
    widths = np.diff(mel_hz)
    ramps = mel_hz[:, None] - fft_hz[None, :]
    bank = np.zeros((n_mels, bins))
    for m in range(n_mels):
        lower = -ramps[m] / widths[m]
        upper = ramps[m + 2] / widths[m + 1]
        bank[m] = np.maximum(0, np.minimum(lower, upper))
    bank *= (2.0 / (mel_hz[2:n_mels + 2] - mel_hz[:n_mels]))[:, None]
    return [list(row) for row in bank]


def hann(length):
    if length <= 1:
        return np.ones(length)
    return 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(length) / (length - 1))


def reference(cfg, samples):
    """The features as a plain numpy computation, sums in index order."""
    n_fft, hop, n_mels = cfg["n_fft"], cfg["hop_length"], cfg["n_mels"]
    x = samples.astype(np.float64)
    n = len(x)
    frames = n // hop
    if frames == 0:
        return 0, np.zeros(0, dtype=np.float32)
    half = n_fft // 2
    padded = np.zeros(n + n_fft)
    padded[half] = x[0]
    padded[half + 1:half + n] = x[1:] - cfg["preemph"] * x[:-1]
    window = np.zeros(n_fft)
    offset = (n_fft - cfg["win_length"]) // 2
    window[offset:offset + cfg["win_length"]] = cfg["window"]
    framed = np.stack([padded[t * hop:t * hop + n_fft] for t in range(frames)]) * window
    spectrum = np.fft.rfft(framed, axis=1)
    power = spectrum.real ** 2 + spectrum.imag ** 2
    bins = n_fft // 2 + 1
    log_mel = np.zeros((n_mels, frames))
    for m, row in enumerate(cfg["fb"]):
        weights = np.asarray(row[:bins], dtype=np.float64)
        energy = np.zeros(frames)
        if len(weights):
            # cumsum adds left to right, unlike np.sum's pairwise order.
            energy = np.cumsum(power[:, :len(weights)] * weights, axis=1)[:, -1]
        log_mel[m] = np.log(cfg["log_guard"] + energy)
    mean = np.cumsum(log_mel, axis=1)[:, -1] / frames
    if frames >= 2:
        sigma = np.sqrt(np.cumsum((log_mel - mean[:, None]) ** 2, axis=1)[:, -1] / (frames - 1))
    else:
        sigma = np.zeros(n_mels)
    out = np.zeros((n_mels, frames + 1), dtype=np.float32)
    out[:, :frames] = ((log_mel - mean[:, None]) / (sigma + cfg["std_eps"])[:, None]).astype(np.float32)
    return frames, out.reshape(-1)


def write_settings(path, cfg):
    with open(path, "w") as f:
        f.write("%d %d %d %r %r %r %d\n" % (cfg["n_fft"], cfg["win_length"], cfg["hop_length"],
                                             cfg["preemph"], cfg["log_guard"], cfg["std_eps"],
                                             cfg["n_mels"]))
        f.write(" ".join(repr(float(v)) for v in cfg["window"]) + "\n")
        for row in cfg["fb"]:
            f.write(" ".join(repr(float(v)) for v in row) + "\n")


def run_tool(tool, cfg, samples, workdir):
    settings = os.path.join(workdir, "settings.txt")
    audio = os.path.join(workdir, "samples.f32")
    result = os.path.join(workdir, "features.out")
    write_settings(settings, cfg)
    samples.astype("<f4").tofile(audio)
    subprocess.run([tool, settings, audio, result], check=True)
    data = open(result, "rb").read()
    frames = int(np.frombuffer(data[:8], dtype="<u8")[0])
    return frames, np.frombuffer(data[8:], dtype="<f4")


def config(n_fft, win_length, hop, n_mels, fb, preemph=0.97, log_guard=2.0 ** -24, std_eps=1e-5):
    return {"n_fft": n_fft, "win_length": win_length, "hop_length": hop, "preemph": preemph,
            "log_guard": log_guard, "std_eps": std_eps, "n_mels": n_mels,
            "window": list(hann(win_length)), "fb": fb}


def cases(rng):
    realistic = config(512, 400, 160, 128, slaney_mel_bank(16000, 512, 128))
    yield "realistic, 64000 samples", realistic, 64000
    yield "realistic, 1000 samples", realistic, 1000
    yield "odd n_fft 401", config(401, 400, 160, 64, slaney_mel_bank(16000, 401, 64)), 8000
    yield "odd n_fft 255, odd window offset", config(255, 200, 100, 40,
                                                     slaney_mel_bank(16000, 255, 40)), 5001
    yield "even n_fft, odd window offset", config(512, 401, 160, 32,
                                                  slaney_mel_bank(16000, 512, 32)), 4000
    dense = [list(rng.uniform(0.0, 1.0, size=int(rng.integers(0, 90)))) for _ in range(20)]
    yield "odd n_fft 127, random rows (short, long, empty), missing bands", config(
        127, 127, 50, 24, dense, preemph=0.5, log_guard=1e-3, std_eps=1e-2), 3000
    yield "two frames", config(64, 48, 32, 8, slaney_mel_bank(16000, 64, 8)), 64


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    rng = np.random.default_rng(20261219)
    failures = 0
    with tempfile.TemporaryDirectory() as workdir:
        for name, cfg, length in cases(rng):
            samples = rng.uniform(-1.0, 1.0, size=length).astype(np.float32)
            # Speech-like loudness changes, so bands vary between frames.
            samples *= np.repeat(rng.uniform(0.01, 1.0, size=length // 100 + 1), 100)[:length]
            frames, got = run_tool(tool, cfg, samples, workdir)
            want_frames, want = reference(cfg, samples)
            if frames != want_frames or got.shape != want.shape:
                print("FAIL %s: %d frames, %s values; numpy %d frames, %s values"
                      % (name, frames, got.shape, want_frames, want.shape))
                failures += 1
                continue
            # Within a few 32-bit rounding steps of numpy's value; near zero,
            # within the 64-bit error of the normalisation.
            allowed = 4 * np.spacing(np.abs(want)) + 1e-12
            error = np.abs(got.astype(np.float64) - want.astype(np.float64))
            worst = int(np.argmax(error - allowed))
            steps = error / np.spacing(np.maximum(np.abs(want), np.float32(1e-30)))
            if np.any(error > allowed):
                print("FAIL %s: value %d is %r, numpy %r" % (name, worst, got[worst], want[worst]))
                failures += 1
            else:
                print("ok   %s: %d frames, largest difference %.1f rounding steps"
                      % (name, frames, float(np.max(steps))))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
