import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeVellora, type FakeVellora } from "../../test/fakeVellora";
import type { VoiceStatus } from "../types";
import { FakeResizeObserver, installPrompterLayout } from "./fakeLayout";
import { DEFAULT_APPEARANCE, scriptOf } from "./fixtures";
import { Prompter } from "./Prompter";
import { MANUAL_SCROLL_QUIET_MS } from "./useVoiceFollow";

// 300 words in 30 lines of 30 characters, 50 px each: a 1500 px text.
const BODY = Array.from({ length: 300 }, () => "ab").join(" ");
const LINE = 50;

let restoreLayout: () => void;
beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"],
  });
  restoreLayout = installPrompterLayout({
    perLine: 30,
    charWidth: 10,
    lineHeight: LINE,
  });
});
afterEach(() => {
  restoreLayout();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

interface Props {
  id?: string;
  body?: string;
  listening?: boolean;
}

// Mounts the prompter with the voice status `status`, scrolled to
// `scrollTop`; the run (if any) has sent voice_listen when this returns.
async function mount(status: VoiceStatus, { scrollTop = 0, ...initial }: Props & { scrollTop?: number } = {}) {
  const fake = installFakeVellora().answer("voice_prepare", null);
  const view = (props: Props) => (
    <Prompter
      script={scriptOf(props.id ?? "s1", props.body ?? BODY)}
      appearance={DEFAULT_APPEARANCE}
      listening={props.listening ?? true}
    />
  );
  const rendered = render(view(initial));
  const scroller = rendered.container.querySelector("[data-prompter-scroller]") as HTMLElement;
  scroller.scrollTop = scrollTop;
  await act(async () => fake.resolve("voice_status", status));
  return { fake, scroller, rerender: (props: Props) => rendered.rerender(view({ ...initial, ...props })) };
}

// Takes a run through its start: voice_listen answers `generation`.
async function started(generation = 1, options: Props & { scrollTop?: number } = {}) {
  const mounted = await mount({ state: "ready" }, options);
  await act(async () => mounted.fake.resolve("voice_listen", generation));
  await act(async () => mounted.fake.resolve("pacer_start", null));
  return mounted;
}

// Answers the outstanding tick with `position` once the next frame has asked.
async function tick(fake: FakeVellora, position: number | null) {
  await settle(16);
  await act(async () => fake.resolve("pacer_tick", position));
}

const commands = (fake: FakeVellora) => fake.calls.map((call) => call.cmd);

describe("useVoiceFollow", () => {
  it("prepares the recogniser for each script or body, never for an empty one", async () => {
    const { fake, rerender } = await mount({ state: "loading" });
    rerender({ body: "Edited text." });
    rerender({ id: "s2" });
    rerender({ body: "" });
    await settle();
    expect(fake.callsOf("voice_prepare").map((call) => call.args)).toEqual([
      { scriptId: "s1" },
      { scriptId: "s1" },
      { scriptId: "s2" },
    ]);
  });

  it.each<[VoiceStatus, boolean]>([
    [{ state: "ready" }, true],
    [{ state: "listening" }, true],
    [{ state: "mic_failed", message: "No microphone found." }, true],
    [{ state: "idle" }, false],
    [{ state: "loading" }, false],
    [{ state: "failed", message: "Voice tracking isn't available." }, false],
  ])("with the status %o starts a run: %s", async (status, runs) => {
    const { fake } = await mount(status);
    expect(fake.callsOf("voice_listen")).toHaveLength(runs ? 1 : 0);
  });

  it("starts from the line at the reading line and scrolls to every tick's answer", async () => {
    const { fake, scroller } = await mount({ state: "ready" }, { scrollTop: 120.5 });
    expect(fake.logs).toEqual(["start at scroll 121, offset 60"]);
    expect(fake.pending("voice_listen").args).toEqual({ offset: 60 });
    await act(async () => fake.resolve("voice_listen", 4));
    expect(fake.pending("pacer_start").args).toEqual({ lineHeight: LINE, position: 120.5, readingSpeed: 12.5 });
    await act(async () => fake.resolve("pacer_start", null));

    await tick(fake, 130);
    expect(scroller.scrollTop).toBe(130);
    // The next tick waits for the answer to the last one.
    await settle(16);
    await settle(100);
    expect(fake.callsOf("pacer_tick").filter((call) => !call.settled)).toHaveLength(1);
    await act(async () => fake.resolve("pacer_tick", null));
    expect(scroller.scrollTop).toBe(130);
    await tick(fake, 131.5);
    expect(scroller.scrollTop).toBe(131.5);
  });

  it("starts the pacer with reading speed 0 for a text without words", async () => {
    const { fake } = await mount({ state: "ready" }, { body: " \n\t " });
    await act(async () => fake.resolve("voice_listen", 1));
    expect(fake.pending("pacer_start").args.readingSpeed).toBe(0);
  });

  it("hands on only this script's positions at or above the generation floor", async () => {
    const { fake } = await mount({ state: "ready" });
    const position = (script_id: string, offset: number, generation: number) =>
      fake.emit("position", { script_id, word: 0, offset, generation });

    position("s1", 60, 0); // before voice_listen has answered
    await act(async () => fake.resolve("voice_listen", 5));
    position("s1", 60, 4); // an older run
    position("s2", 60, 5); // another script
    position("s1", 60, 5);
    position("s1", 75, 6);
    expect(fake.callsOf("pacer_reader_at").map((call) => call.args.at)).toEqual([100, 125]);
  });

  it("yields to three wheel events 100 ms apart and re-seeks once, 250 ms after the last", async () => {
    const { fake, scroller } = await started(1);
    await tick(fake, 10);
    for (let i = 0; i < 3; i += 1) {
      scroller.dispatchEvent(new WheelEvent("wheel", { deltaY: 40 }));
      scroller.scrollTop += 40;
      await tick(fake, 500); // answered, but not applied while scrolling by hand
      await settle(100 - 16);
    }
    fake.emit("position", { script_id: "s1", word: 0, offset: 0, generation: 1 });
    expect(scroller.scrollTop).toBe(130);
    expect(fake.callsOf("voice_seek")).toHaveLength(0);
    await settle(MANUAL_SCROLL_QUIET_MS - 100);
    expect(fake.callsOf("voice_seek").map((call) => call.args)).toEqual([{ offset: 60 }]);
    expect(fake.logs.at(-1)).toBe("scrolled by hand to 130, offset 60");
    await act(async () => fake.resolve("voice_seek", 2));
    expect(fake.pending("pacer_reset").args).toEqual({ position: 130 });
    await act(async () => fake.resolve("pacer_reset", null));
    await settle(16); // the tick outstanding since the last wheel event
    await act(async () => fake.resolve("pacer_tick", 140));
    expect(scroller.scrollTop).toBe(140);
    fake.emit("position", { script_id: "s1", word: 0, offset: 0, generation: 1 });
    fake.emit("position", { script_id: "s1", word: 0, offset: 60, generation: 2 });
    expect(fake.callsOf("pacer_reader_at").map((call) => call.args.at)).toEqual([100]);
  });

  it("keeps scrolling by hand when input comes during a re-seek, and re-seeks again", async () => {
    const { fake, scroller } = await started(1);
    scroller.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown" }));
    await settle(MANUAL_SCROLL_QUIET_MS);
    expect(fake.callsOf("voice_seek")).toHaveLength(1);
    scroller.dispatchEvent(new WheelEvent("wheel", { deltaY: 40 }));
    scroller.scrollTop = 260;
    await act(async () => fake.resolve("voice_seek", 2));
    await act(async () => fake.resolve("pacer_reset", null));
    await tick(fake, 10);
    expect(scroller.scrollTop).toBe(260);
    await settle(MANUAL_SCROLL_QUIET_MS);
    expect(fake.callsOf("voice_seek").map((call) => call.args)).toEqual([{ offset: 0 }, { offset: 150 }]);
    await act(async () => fake.resolve("voice_seek", 3));
    await act(async () => fake.resolve("pacer_reset", null));
    await tick(fake, 270);
    expect(scroller.scrollTop).toBe(270);
  });

  it("stays in manual scrolling while a re-seek fails", async () => {
    const { fake, scroller } = await started(1);
    scroller.dispatchEvent(new WheelEvent("wheel", { deltaY: 40 }));
    await settle(MANUAL_SCROLL_QUIET_MS);
    await act(async () => fake.reject("voice_seek", "Something went wrong."));
    expect(fake.callsOf("pacer_reset")).toHaveLength(0);
    await tick(fake, 50);
    expect(scroller.scrollTop).toBe(0);
  });

  it("tears down in order: listeners, the position subscription, voice_pause, pacer_stop", async () => {
    const { fake, scroller, rerender } = await started(1);
    await settle(16); // a tick is outstanding
    const before = fake.calls.length;
    rerender({ listening: false });
    expect(commands(fake).slice(before)).toEqual(["voice_pause", "pacer_stop"]);
    expect(fake.listenerCount("position")).toBe(0);
    await act(async () => fake.resolve("pacer_tick", 400));
    await settle(100);
    scroller.dispatchEvent(new WheelEvent("wheel", { deltaY: 40 }));
    await settle(MANUAL_SCROLL_QUIET_MS);
    expect(scroller.scrollTop).toBe(0);
    expect(commands(fake).slice(before)).toEqual(["voice_pause", "pacer_stop"]);
  });

  it("ends a subscription established only after the teardown", async () => {
    const fake = installFakeVellora().answer("voice_prepare", null);
    fake.holdListen = true;
    const { rerender } = render(<Prompter script={scriptOf("s1", BODY)} appearance={DEFAULT_APPEARANCE} listening />);
    await act(async () => fake.resolve("voice_status", { state: "ready" }));
    rerender(<Prompter script={scriptOf("s1", BODY)} appearance={DEFAULT_APPEARANCE} listening={false} />);
    await act(async () => fake.establish());
    expect(fake.listenerCount("position")).toBe(0);
  });

  it.each([
    ["voice_listen fails", "reject"],
    ["following is switched off while voice_listen waits", "switch off first"],
  ])("sends no pacer_start when %s, and still pauses and stops", async (_name, order) => {
    const { fake, rerender } = await mount({ state: "ready" });
    if (order === "reject") {
      await act(async () => fake.reject("voice_listen", "Voice tracking isn't available."));
      rerender({ listening: false });
    } else {
      rerender({ listening: false });
      await act(async () => fake.resolve("voice_listen", 1));
    }
    await settle(100);
    expect(commands(fake).filter((cmd) => cmd.startsWith("pacer") || cmd === "voice_pause")).toEqual([
      "voice_pause",
      "pacer_stop",
    ]);
  });

  it("ends the frame loop when a tick fails", async () => {
    const { fake } = await started(1);
    await settle(16);
    await act(async () => fake.reject("pacer_tick", "Something went wrong."));
    await settle(200);
    expect(fake.callsOf("pacer_tick")).toHaveLength(1);
  });

  it("goes on after a microphone failure and tears down when preparation fails", async () => {
    const { fake, scroller } = await started(1);
    await act(async () => fake.emit("voice", { state: "mic_failed", message: "No microphone found." }));
    await tick(fake, 75);
    expect(scroller.scrollTop).toBe(75);
    expect(fake.callsOf("pacer_stop")).toHaveLength(0);
    await act(async () => fake.emit("voice", { state: "failed", message: "Voice tracking isn't available." }));
    expect(fake.callsOf("pacer_stop")).toHaveLength(1);
    expect(fake.callsOf("voice_pause")).toHaveLength(1);
  });

  it("measures positions with the layout of the latest size", async () => {
    const { fake } = await started(1);
    restoreLayout();
    restoreLayout = installPrompterLayout({
      perLine: 60,
      charWidth: 5,
      lineHeight: LINE,
    });
    act(() => FakeResizeObserver.resize());
    fake.emit("position", { script_id: "s1", word: 0, offset: 60, generation: 1 });
    expect(fake.callsOf("pacer_reader_at").map((call) => call.args.at)).toEqual([50]);
  });
});
