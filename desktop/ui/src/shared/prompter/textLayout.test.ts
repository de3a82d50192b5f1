import { afterEach, describe, expect, it } from "vitest";

import { installFakeLayout, type FakeLayoutOptions } from "./fakeLayout";
import { mergeLines, TextLayout, type LineBox } from "./textLayout";

const box = (top: number, bottom: number, left: number, right: number): LineBox => ({ top, bottom, left, right });

describe("mergeLines", () => {
  it.each([
    ["tops 1.5 px apart form one line", [box(0, 30, 0, 50), box(1.5, 31, 50, 80)], [box(0, 31, 0, 80)]],
    ["tops 2 px apart form two", [box(0, 30, 0, 50), box(2, 32, 50, 80)], [box(0, 30, 0, 50), box(2, 32, 50, 80)]],
    ["a rectangle above keeps the line's top", [box(10, 40, 20, 60), box(8.5, 39, 0, 10)], [box(10, 40, 0, 60)]],
    ["empty rectangles are skipped", [box(0, 0, 0, 0), box(30, 60, 5, 9), box(0, 0, 0, 0)], [box(30, 60, 5, 9)]],
    // Only the last line is compared, so a return to an earlier top is a new line.
    ["only the last line is compared", [box(0, 30, 0, 9), box(30, 60, 0, 9), box(0.5, 30, 0, 9)], [box(0, 30, 0, 9), box(30, 60, 0, 9), box(0.5, 30, 0, 9)]],
    ["a zero-width rectangle with a height is a line", [box(0, 30, 0, 9), box(30, 60, 0, 0)], [box(0, 30, 0, 9), box(30, 60, 0, 0)]],
  ])("%s", (_name, rects, lines) => {
    expect(mergeLines(rects)).toEqual(lines);
  });
});

// 10 characters per line, 8 px wide, 30 px lines whose text boxes are
// 24 px high, 3 px below each line's top.
const LAYOUT: FakeLayoutOptions = { perLine: 10, charWidth: 8, lineHeight: 30, boxInset: 3, boxHeight: 24, padding: 5 };
// Three wrapped lines of ten, a blank line, then a line after it.
const BODY = "aaaaaaaaaabbbbbbbbbbccccccccc\n\ndddd";

let restore: (() => void) | null = null;
afterEach(() => {
  restore?.();
  restore = null;
  document.body.replaceChildren();
});

// A text element inside a scroller whose transform mirrors as asked.
function layoutOf(body: string, mirror: { x: boolean; y: boolean } = { x: false, y: false }): TextLayout {
  const scroller = document.createElement("div");
  scroller.style.transform = `scale(${mirror.x ? -1 : 1}, ${mirror.y ? -1 : 1})`;
  const text = document.createElement("div");
  if (body !== "") text.append(body);
  scroller.append(text);
  document.body.append(scroller);
  restore = installFakeLayout(() => text, {
    ...LAYOUT,
    mirror: mirror.x || mirror.y ? { ...mirror, centerX: 300, centerY: 110 } : undefined,
  });
  return new TextLayout(text);
}

describe("TextLayout", () => {
  it("measures one box per line relative to the element", () => {
    const layout = layoutOf(BODY);
    expect(layout.lines).toEqual([
      box(3, 27, 5, 85),
      box(33, 57, 5, 85),
      box(63, 87, 5, 77),
      box(93, 117, 5, 5),
      box(123, 147, 5, 37),
    ]);
    expect(layout.lineHeight).toBe(24);
    expect(layout.height).toBe(150);
  });

  it.each([
    // The empty rectangle at the end of the line before does not count.
    ["the first character of the third line", 20, 63],
    ["a character halfway along the second line", 15, 33 + 12],
    ["a character a third along the third line", 24, 63 + 24 * (32 / 72)],
    ["the first character", 0, 3],
    ["the line break ending the third line", 29, 63 + 24],
    ["the line break of the blank line", 30, 93],
    ["the first character after the blank line", 31, 123],
    ["the body's length", BODY.length, 150],
    ["past the end", BODY.length + 5, 150],
  ])("scrollFor of %s", (_name, offset, expected) => {
    expect(layoutOf(BODY).scrollFor(offset)).toBeCloseTo(expected, 9);
  });

  it.each([
    ["0", 0, 0],
    ["inside the second line", 45, 10],
    ["1 px above the second line's bottom", 56, 20],
    ["the third line's top", 63, 20],
    ["the blank line", 100, 30],
    ["below the last line", 500, 31],
    ["above the text", -40, 0],
  ])("offsetAt of %s", (_name, y, expected) => {
    expect(layoutOf(BODY).offsetAt(y)).toBe(expected);
  });

  it("gives zeros without text", () => {
    const layout = layoutOf("");
    expect(layout.lines).toEqual([]);
    expect(layout.lineHeight).toBe(1);
    expect(layout.scrollFor(0)).toBe(0);
    expect(layout.scrollFor(3)).toBe(0);
    expect(layout.offsetAt(100)).toBe(0);
  });

  it("keeps its line boxes but reads the text afresh", () => {
    const layout = layoutOf(BODY);
    (layout.el.firstChild as Text).data = "short";
    expect(layout.lines).toHaveLength(5);
    expect(layout.scrollFor(5)).toBe(30);
  });

  it.each([
    { x: true, y: false },
    { x: false, y: true },
    { x: true, y: true },
  ])("maps the same with mirroring %o as without", (mirror) => {
    const plain = layoutOf(BODY);
    const offsets = [0, 7, 10, 24, 29, 30, 31, 33, BODY.length];
    const ys = [0, 12, 44, 60, 89, 95, 125, 300];
    const expected = { lines: plain.lines, at: offsets.map((o) => plain.scrollFor(o)), offsets: ys.map((y) => plain.offsetAt(y)) };
    restore?.();
    document.body.replaceChildren();
    const mirrored = layoutOf(BODY, mirror);
    expect({
      lines: mirrored.lines,
      at: offsets.map((o) => mirrored.scrollFor(o)),
      offsets: ys.map((y) => mirrored.offsetAt(y)),
    }).toEqual(expected);
  });
});
