import { vi } from "vitest";

// Test stand-ins for what jsdom lacks: a fixed-pitch layout of one text
// element (character and range rectangles, the element's box), optionally
// drawn mirrored about a centre point as a scale(±1, ±1) transform would
// draw it, and a ResizeObserver whose notifications the test sends.
//
// Like WebKit, the text boxes can be lower than the line pitch (boxInset,
// boxHeight), and a range over the first character of a line (after a wrap
// or a line break) also reports an empty rectangle at the end of the line
// before.

export interface FakeLayoutOptions {
  perLine: number; // characters per line before a wrap
  charWidth: number;
  lineHeight: number; // the line pitch
  boxInset?: number; // how far below its line's top a text box starts
  boxHeight?: number; // the text boxes' height (default: the pitch)
  left?: number; // the element's untransformed box in client coordinates
  top?: number;
  padding?: number; // inline padding on each side
  mirror?: { x: boolean; y: boolean; centerX: number; centerY: number };
}

interface Placed {
  line: number;
  column: number;
  width: number;
}

function place(text: string, perLine: number): { units: Placed[]; lines: number } {
  const units: Placed[] = [];
  let line = 0;
  let column = 0;
  for (const unit of text) {
    for (let i = 0; i < unit.length; i += 1) {
      if (unit === "\n") {
        units.push({ line, column, width: 0 });
        line += 1;
        column = 0;
        continue;
      }
      if (column === perLine) {
        line += 1;
        column = 0;
      }
      // A surrogate pair is drawn once, on its first code unit.
      units.push({ line, column, width: i === 0 ? 1 : 0 });
      if (i === unit.length - 1) column += 1;
    }
  }
  return { units, lines: text === "" ? 0 : line + 1 };
}

function rect(left: number, top: number, right: number, bottom: number): DOMRect {
  return { left, top, right, bottom, x: left, y: top, width: right - left, height: bottom - top, toJSON: () => ({}) };
}

// Lays out `el`'s first text node; gives a function that restores jsdom.
export function installFakeLayout(el: () => Element | null, options: FakeLayoutOptions): () => void {
  const { perLine, charWidth, lineHeight, left = 10, top = 20, padding = 0, boxInset = 0 } = options;
  const boxHeight = options.boxHeight ?? lineHeight;
  const drawn = (r: DOMRect): DOMRect => {
    const mirror = options.mirror;
    if (!mirror) return r;
    const [l, ri] = mirror.x ? [2 * mirror.centerX - r.right, 2 * mirror.centerX - r.left] : [r.left, r.right];
    const [t, b] = mirror.y ? [2 * mirror.centerY - r.bottom, 2 * mirror.centerY - r.top] : [r.top, r.bottom];
    return rect(l, t, ri, b);
  };
  const textOf = () => {
    const node = el()?.firstChild;
    return node && node.nodeType === Node.TEXT_NODE ? (node as Text) : null;
  };
  const unitBox = (p: Placed) => {
    const x = left + padding + p.column * charWidth;
    const y = top + p.line * lineHeight + boxInset;
    return rect(x, y, x + p.width * charWidth, y + boxHeight);
  };

  const originalBox = Element.prototype.getBoundingClientRect;
  Element.prototype.getBoundingClientRect = function (this: Element) {
    if (this !== el()) return originalBox.call(this);
    const lines = place(textOf()?.data ?? "", perLine).lines;
    return drawn(rect(left, top, left + 2 * padding + perLine * charWidth, top + lines * lineHeight));
  };

  const hadRects = "getClientRects" in Range.prototype;
  const originalRects = (Range.prototype as { getClientRects?: () => DOMRectList }).getClientRects;
  Object.defineProperty(Range.prototype, "getClientRects", {
    configurable: true,
    writable: true,
    value: function (this: Range) {
      const node = textOf();
      if (node === null || this.startContainer !== node) return [];
      const { units } = place(node.data, perLine);
      const covered = units.slice(this.startOffset, this.endOffset);
      if (covered.length === 1) {
        const own = drawn(unitBox(covered[0]));
        const before = units[this.startOffset - 1];
        if (before === undefined || before.line === covered[0].line) return [own];
        const end = unitBox(before);
        return [drawn(rect(end.right, end.top, end.right, end.bottom)), own];
      }
      // One rectangle per line, as a range over a whole text gives them.
      const rects: DOMRect[] = [];
      for (const p of covered) {
        const box = unitBox(p);
        const last = rects.at(-1);
        if (last && last.top === box.top) rects[rects.length - 1] = rect(last.left, last.top, box.right, last.bottom);
        else rects.push(box);
      }
      return rects.map(drawn);
    },
  });

  return () => {
    Element.prototype.getBoundingClientRect = originalBox;
    if (hadRects) Object.defineProperty(Range.prototype, "getClientRects", { configurable: true, value: originalRects });
    else delete (Range.prototype as { getClientRects?: unknown }).getClientRects;
  };
}

// A ResizeObserver that reports once when observation begins (as the real
// one does) and again whenever the test calls `FakeResizeObserver.resize()`.
export class FakeResizeObserver {
  static readonly active = new Set<FakeResizeObserver>();
  private readonly targets = new Set<Element>();

  constructor(private readonly callback: ResizeObserverCallback) {}

  observe(target: Element) {
    this.targets.add(target);
    FakeResizeObserver.active.add(this);
    this.notify();
  }

  unobserve(target: Element) {
    this.targets.delete(target);
  }

  disconnect() {
    this.targets.clear();
    FakeResizeObserver.active.delete(this);
  }

  static resize() {
    for (const observer of FakeResizeObserver.active) observer.notify();
  }

  private notify() {
    const entries = [...this.targets].map((target) => ({ target }) as ResizeObserverEntry);
    this.callback(entries, this as unknown as ResizeObserver);
  }
}

// The prompter's text element laid out by installFakeLayout, with the
// ResizeObserver stub in place; gives the restore of the layout (the stub
// goes with vi.unstubAllGlobals).
export function installPrompterLayout(options: FakeLayoutOptions): () => void {
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  return installFakeLayout(() => document.querySelector("[data-prompter-text]"), options);
}
