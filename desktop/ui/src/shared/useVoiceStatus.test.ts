import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { installFakeVellora } from "../test/fakeVellora";
import { useVoiceStatus } from "./useVoiceStatus";

// Lets pending promise callbacks run.
const settle = () => act(async () => {});

describe("useVoiceStatus", () => {
  it("starts idle and takes the voice_status answer when no event came first", async () => {
    const fake = installFakeVellora();
    const { result } = renderHook(() => useVoiceStatus());
    expect(result.current).toEqual({ state: "idle" });
    await settle();
    fake.resolve("voice_status", { state: "ready" });
    await settle();
    expect(result.current).toEqual({ state: "ready" });
  });

  it("keeps an event that arrives before the answer", async () => {
    const fake = installFakeVellora();
    const { result } = renderHook(() => useVoiceStatus());
    await settle();
    act(() => fake.emit("voice", { state: "loading" }));
    fake.resolve("voice_status", { state: "idle" });
    await settle();
    expect(result.current).toEqual({ state: "loading" });
  });

  it("replaces the status with every later event", async () => {
    const fake = installFakeVellora();
    const { result } = renderHook(() => useVoiceStatus());
    await settle();
    fake.resolve("voice_status", { state: "ready" });
    await settle();
    act(() => fake.emit("voice", { state: "mic_failed", message: "No microphone found." }));
    expect(result.current).toEqual({ state: "mic_failed", message: "No microphone found." });
  });

  it("a failed voice_status leaves the status as it was", async () => {
    const fake = installFakeVellora();
    const { result } = renderHook(() => useVoiceStatus());
    await settle();
    fake.reject("voice_status", "Something went wrong.");
    await settle();
    expect(result.current).toEqual({ state: "idle" });
  });

  it("ends a subscription established only after the view went away", async () => {
    const fake = installFakeVellora();
    fake.holdListen = true;
    const { unmount } = renderHook(() => useVoiceStatus());
    unmount();
    fake.establish();
    await settle();
    expect(fake.unlistened).toBe(1);
    expect(fake.listenerCount("voice")).toBe(0);
  });

  it("each use has its own subscription", async () => {
    const fake = installFakeVellora();
    const first = renderHook(() => useVoiceStatus());
    renderHook(() => useVoiceStatus());
    await settle();
    expect(fake.listenerCount("voice")).toBe(2);
    first.unmount();
    await settle();
    expect(fake.listenerCount("voice")).toBe(1);
  });
});
