import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installPrompterLayout } from "../shared/prompter/fakeLayout";
import { DEFAULT_APPEARANCE, scriptOf } from "../shared/prompter/fixtures";
import { installFakeVellora, type FakeVellora } from "../test/fakeVellora";
import { renderWithQueries } from "../test/renderWithQueries";
import { OverlayApp } from "./OverlayApp";

const BODIES: Record<string, string> = { a: "First script text.", b: "Second script text." };

let fake: FakeVellora;
let restoreLayout: () => void;
beforeEach(() => {
  restoreLayout = installPrompterLayout({
    perLine: 20,
    charWidth: 10,
    lineHeight: 37.5,
  });
  fake = installFakeVellora()
    .answer("script", ({ id }: Record<string, unknown>) => scriptOf(String(id), BODIES[String(id)] ?? "Text."))
    .answer("appearance", DEFAULT_APPEARANCE)
    .answer("voice_status", { state: "ready" })
    .answer("voice_prepare", null)
    .answer("voice_listen", 1)
    .answer("voice_pause", null)
    .answer("pacer_start", null)
    .answer("pacer_stop", null);
});
afterEach(() => {
  restoreLayout();
  vi.unstubAllGlobals();
});

const text = () => document.querySelector("[data-prompter-text]")?.textContent ?? null;
const scroller = () => document.querySelector("[data-prompter-scroller]") as HTMLElement | null;
const floatScript = (id: string | null) => act(async () => fake.emit("float", id));

async function showing(id: string) {
  renderWithQueries(<OverlayApp />);
  await act(async () => fake.resolve("overlay_script", id));
  await waitFor(() => expect(text()).toBe(BODIES[id]));
}

describe("OverlayApp", () => {
  it("lets a float event that comes first win over the overlay_script answer", async () => {
    renderWithQueries(<OverlayApp />);
    await floatScript("a");
    await act(async () => fake.resolve("overlay_script", "b"));
    await waitFor(() => expect(text()).toBe(BODIES.a));
  });

  it("shows nothing until a script is floated, and nothing once the overlay closes", async () => {
    const { container } = renderWithQueries(<OverlayApp />);
    await act(async () => fake.resolve("overlay_script", null));
    expect(container.childNodes).toHaveLength(0);
    await floatScript("a");
    await waitFor(() => expect(text()).toBe(BODIES.a));
    await floatScript(null);
    expect(container.childNodes).toHaveLength(0);
  });

  it("shows nothing when the floated script cannot be fetched", async () => {
    fake.answer("script", () => {
      throw "That script no longer exists.";
    });
    const { container } = renderWithQueries(<OverlayApp />);
    await floatScript("a");
    await waitFor(() => expect(fake.callsOf("script")).toHaveLength(1));
    expect(container.childNodes).toHaveLength(0);
  });

  it("switches following over on every Space key-down, auto-repeat included", async () => {
    await showing("a");
    const labels: string[] = [];
    for (const repeat of [false, true, true]) {
      const event = new KeyboardEvent("keydown", { key: " ", repeat, cancelable: true });
      await act(async () => window.dispatchEvent(event));
      expect(event.defaultPrevented).toBe(true);
      labels.push(screen.getAllByRole("button")[0].getAttribute("aria-label") ?? "");
    }
    expect(labels).toEqual(["Start", "Pause", "Start"]);
  });

  it("switches following on when a script is floated while paused", async () => {
    await showing("a");
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(screen.getByRole("button", { name: "Start" })).not.toBeNull();
    await floatScript("a");
    expect(screen.getByRole("button", { name: "Pause" })).not.toBeNull();
  });

  it("closes on Escape and on Close", async () => {
    await showing("a");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(fake.callsOf("overlay_close")).toHaveLength(2);
  });

  it.each([
    [118, "Larger text", 120],
    [120, "Larger text", 120],
    [17, "Smaller text", 16],
    [25, "Smaller text", 21],
  ])("from font size %d, %s saves %d with the rest of the appearance", async (size, button, saved) => {
    fake.answer("appearance", { ...DEFAULT_APPEARANCE, font_size: size, mirror_vertical: true });
    await showing("a");
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(fake.callsOf("save_appearance").map((call) => call.args)).toEqual([
      { appearance: { ...DEFAULT_APPEARANCE, font_size: saved, mirror_vertical: true } },
    ]);
  });

  it("shows Loading while the recogniser loads", async () => {
    await showing("a");
    expect(screen.queryByText("Loading")).toBeNull();
    await act(async () => fake.emit("voice", { state: "loading" }));
    expect(screen.getByText("Loading")).not.toBeNull();
    await act(async () => fake.emit("voice", { state: "ready" }));
    expect(screen.queryByText("Loading")).toBeNull();
  });

  it("keeps the view for the same script and starts another script from its top", async () => {
    await showing("a");
    const first = scroller();
    first!.scrollTop = 90;
    await floatScript("a");
    expect(scroller()).toBe(first);
    expect(scroller()?.scrollTop).toBe(90);
    await floatScript("b");
    await waitFor(() => expect(text()).toBe(BODIES.b));
    const second = scroller();
    second!.scrollTop = 70;
    // "a" is at hand in the cache now, and still starts afresh.
    await floatScript("a");
    expect(text()).toBe(BODIES.a);
    expect(scroller()).not.toBe(second);
    expect(scroller()?.scrollTop).toBe(0);
  });

  it("starts afresh when the overlay closes and the same script is floated before the next render", async () => {
    await showing("a");
    const first = scroller();
    await waitFor(() => expect(fake.callsOf("voice_listen")).toHaveLength(1));
    await act(async () => {
      fake.emit("float", null);
      fake.emit("float", "a");
    });
    expect(scroller()).not.toBe(first);
    expect(fake.callsOf("pacer_stop")).toHaveLength(1);
    await waitFor(() => expect(fake.callsOf("voice_listen")).toHaveLength(2));
  });

  it("starts a south-east resize on a press of the resize grip", async () => {
    await showing("a");
    fireEvent.mouseDown(screen.getByRole("button", { name: "Drag to resize" }));
    expect(fake.callsOf("plugin:window|start_resize_dragging").map((call) => call.args)).toEqual([
      { value: "SouthEast" },
    ]);
  });
});
