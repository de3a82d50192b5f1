import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeVellora, type FakeVellora } from "../../test/fakeVellora";
import { installPrompterLayout } from "./fakeLayout";
import { DEFAULT_APPEARANCE, scriptOf } from "./fixtures";
import { Prompter, prompterGeometry } from "./Prompter";


// Evaluates the CSS lengths the view writes (calc, min, max over px and cqh)
// for an outer box `height` px high.
function cssLength(source: string, height: number): number {
  const tokens = source.match(/[a-z]+\(|-?\d*\.?\d+(?:e[-+]?\d+)?(?:px|cqh)?|[-+*/(),]/gi) ?? [];
  let at = 0;
  const next = () => tokens[at++];
  const expression = (): number => {
    let value = term();
    while (tokens[at] === "+" || tokens[at] === "-") value = next() === "+" ? value + term() : value - term();
    return value;
  };
  const term = (): number => {
    let value = factor();
    while (tokens[at] === "*" || tokens[at] === "/") value = next() === "*" ? value * factor() : value / factor();
    return value;
  };
  const factor = (): number => {
    const token = next();
    if (token === "calc(" || token === "(") {
      const value = expression();
      next();
      return value;
    }
    if (token === "min(" || token === "max(") {
      const values = [expression()];
      while (next() === ",") values.push(expression());
      return token === "min(" ? Math.min(...values) : Math.max(...values);
    }
    if (token.endsWith("cqh")) return (parseFloat(token) * height) / 100;
    return parseFloat(token);
  };
  return expression();
}

describe("prompterGeometry", () => {
  it.each([
    ["the default appearance", {}, 220, 56.25, [63.75, 86.25], 112.5],
    ["reading line 0.7 stops at half the height", { reading_line: 0.7 }, 220, 110, [117.5, 140], 166.25],
    ["font size 120 with line height 2.2", { font_size: 120, line_height: 2.2 }, 220, 110, [162.8, 321.2], 506],
    ["a tall box follows the fraction", { reading_line: 0.3 }, 1000, 300, [307.5, 330], 356.25],
  ])("%s", (_name, change, height, reading, [markerTop, markerBottom], maskOpaque) => {
    const geometry = prompterGeometry({ ...DEFAULT_APPEARANCE, ...change });
    const padTop = cssLength(String(geometry.inner.paddingTop), height);
    const top = cssLength(String(geometry.marker.top), height);
    const mask = String(geometry.scroller.maskImage);
    const stop = /black (calc\(.*\)), transparent 100%\)$/.exec(mask)?.[1] ?? "";
    expect(padTop).toBeCloseTo(reading, 9);
    expect(cssLength(String(geometry.inner.paddingBottom), height)).toBeCloseTo(height - reading, 9);
    expect([top, top + cssLength(String(geometry.marker.height), height)].map((v) => +v.toFixed(9))).toEqual([
      markerTop,
      markerBottom,
    ]);
    expect(cssLength(stop, height)).toBeCloseTo(maskOpaque, 9);
    expect(geometry.scroller.WebkitMaskImage).toBe(mask);
  });

  it.each([
    [false, false, "scale(1, 1)"],
    [true, false, "scale(-1, 1)"],
    [false, true, "scale(1, -1)"],
    [true, true, "scale(-1, -1)"],
  ])("mirrors horizontally %s and vertically %s with %s", (h, v, transform) => {
    expect(prompterGeometry({ ...DEFAULT_APPEARANCE, mirror_horizontal: h, mirror_vertical: v }).scroller.transform).toBe(
      transform,
    );
  });
});

const SCRIPT = scriptOf("s1", "Hello there, reader.");

describe("Prompter", () => {
  let fake: FakeVellora;
  let restoreLayout: () => void;
  beforeEach(() => {
    restoreLayout = installPrompterLayout({
      perLine: 20,
      charWidth: 10,
      lineHeight: 37.5,
    });
    fake = installFakeVellora().answer("voice_prepare", null).answer("voice_status", { state: "loading" });
  });
  afterEach(() => {
    restoreLayout();
    vi.unstubAllGlobals();
  });

  const view = (body: string) =>
    render(<Prompter script={{ ...SCRIPT, body }} appearance={DEFAULT_APPEARANCE} listening={false} />).container;

  it("holds the body as the text element's one text node, the marker outside the scroller", () => {
    const root = view("Line one\n  line two");
    const text = root.querySelector("[data-prompter-text]") as HTMLElement;
    expect(text.childNodes).toHaveLength(1);
    expect(text.firstChild?.nodeType).toBe(Node.TEXT_NODE);
    expect(text.textContent).toBe("Line one\n  line two");
    const scroller = root.querySelector("[data-prompter-scroller]") as HTMLElement;
    expect(scroller.tabIndex).toBe(-1);
    expect(scroller.contains(root.querySelector("[data-prompter-marker]"))).toBe(false);
  });

  it("gives an empty body no text node", () => {
    expect(view("").querySelector("[data-prompter-text]")?.childNodes).toHaveLength(0);
  });

  it.each([
    [{ state: "failed", message: "Voice tracking isn't available." }, "Voice tracking isn't available."],
    [{ state: "mic_failed", message: "No microphone found." }, "No microphone found."],
    [{ state: "ready" }, null],
    [{ state: "loading" }, null],
  ])("shows the failure line for %o", async (status, line) => {
    const root = view(SCRIPT.body);
    await act(async () => fake.emit("voice", status));
    expect(root.querySelector("p")?.textContent ?? null).toBe(line);
  });
});
