// Line boxes of the prompter's text, and the mapping between character
// offsets and scroll positions.
//
// Everything is measured in the text element's own layout: the rectangles the
// browser reports are taken relative to the element's box, and a mirroring
// transform on the way up (the scroller's scale(±1, ±1)) is undone, since a
// reflection maps the element's box and every rectangle inside it alike. No
// point is hit-tested, so elements drawn over the text (the toolbar, the
// marker) and the part of the text outside the window change nothing.

export interface LineBox {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

// Tops closer than this belong to one line (fallback glyphs sit a little
// higher or lower than the rest of their line).
const SAME_LINE_PX = 2;

interface Mirror {
  x: number; // 1, or -1 when drawn mirrored left to right
  y: number; // 1, or -1 when drawn upside down
}

const NUMBER = /-?\d*\.?\d+(?:e[-+]?\d+)?/gi;

// The signs of the horizontal and vertical scale of one computed transform.
function transformSigns(transform: string): Mirror {
  const name = transform.slice(0, transform.indexOf("(")).trim();
  const values = (transform.match(NUMBER) ?? []).map(Number);
  const sign = (v: number | undefined) => (v !== undefined && v < 0 ? -1 : 1);
  switch (name) {
    case "matrix":
      return { x: sign(values[0]), y: sign(values[3]) };
    case "matrix3d":
      return { x: sign(values[0]), y: sign(values[5]) };
    case "scale":
      return { x: sign(values[0]), y: sign(values[1] ?? values[0]) };
    case "scaleX":
      return { x: sign(values[0]), y: 1 };
    case "scaleY":
      return { x: 1, y: sign(values[0]) };
    default:
      return { x: 1, y: 1 };
  }
}

// The mirroring that the transforms of el and its ancestors draw it with.
function mirrorOf(el: Element): Mirror {
  const mirror = { x: 1, y: 1 };
  for (let node: Element | null = el; node !== null; node = node.parentElement) {
    const transform = getComputedStyle(node).transform;
    if (!transform || transform === "none") continue;
    const signs = transformSigns(transform);
    mirror.x *= signs.x;
    mirror.y *= signs.y;
  }
  return mirror;
}

// Converts client rectangles into the element's untransformed coordinates.
class Frame {
  private readonly box: DOMRect;
  private readonly mirror: Mirror;

  constructor(el: Element) {
    this.box = el.getBoundingClientRect();
    this.mirror = mirrorOf(el);
  }

  relative(rect: DOMRect): LineBox {
    const { box, mirror } = this;
    const [left, right] =
      mirror.x < 0 ? [box.right - rect.right, box.right - rect.left] : [rect.left - box.left, rect.right - box.left];
    const [top, bottom] =
      mirror.y < 0 ? [box.bottom - rect.bottom, box.bottom - rect.top] : [rect.top - box.top, rect.bottom - box.top];
    return { top, bottom, left, right };
  }
}

function textNodeOf(el: Element): Text | null {
  const first = el.firstChild;
  return first !== null && first.nodeType === Node.TEXT_NODE ? (first as Text) : null;
}

// Folds rectangles in text order into lines: a rectangle whose top is within
// 2 px of the last line's top widens that line, any other starts a new one.
export function mergeLines(rects: readonly LineBox[]): LineBox[] {
  const lines: LineBox[] = [];
  for (const rect of rects) {
    if (rect.right - rect.left === 0 && rect.bottom - rect.top === 0) continue;
    const last = lines.at(-1);
    if (last !== undefined && Math.abs(last.top - rect.top) < SAME_LINE_PX) {
      last.left = Math.min(last.left, rect.left);
      last.right = Math.max(last.right, rect.right);
      last.bottom = Math.max(last.bottom, rect.bottom);
    } else {
      lines.push({ ...rect });
    }
  }
  return lines;
}

export function measureLines(el: Element): LineBox[] {
  const node = textNodeOf(el);
  if (node === null) return [];
  const range = document.createRange();
  range.selectNodeContents(node);
  const frame = new Frame(el);
  return mergeLines(Array.from(range.getClientRects(), (rect) => frame.relative(rect)));
}

// Index of the line at vertical position y: the first that ends more than
// 1 px below y, or the last; -1 without lines.
function lineIndexAt(lines: readonly LineBox[], y: number): number {
  const index = lines.findIndex((line) => y < line.bottom - 1);
  return index >= 0 ? index : lines.length - 1;
}

// The rectangle of the code unit at offset, in element coordinates. For a
// character that begins a line the browser also reports an empty rectangle
// at the end of the line before it; the character's own is the last one with
// a width (a line break has none: then its last one).
function unitRect(node: Text, offset: number, frame: Frame): LineBox | null {
  const range = document.createRange();
  range.setStart(node, offset);
  range.setEnd(node, offset + 1);
  const rects = Array.from(range.getClientRects());
  const rect = rects.findLast((r) => r.width > 0) ?? rects.at(-1);
  return rect === undefined ? null : frame.relative(rect);
}

export class TextLayout {
  readonly el: Element;
  readonly lines: LineBox[];

  constructor(el: Element) {
    this.el = el;
    this.lines = measureLines(el);
  }

  get node(): Text | null {
    return textNodeOf(this.el);
  }

  get height(): number {
    return this.el.getBoundingClientRect().height;
  }

  get lineHeight(): number {
    const first = this.lines[0];
    return first === undefined ? 1 : first.bottom - first.top;
  }

  // The scroll position that brings the character at offset to the reading
  // line: its line's top, moved down through the line's height as far as the
  // character is along the line.
  scrollFor(offset: number): number {
    const node = this.node;
    if (node === null || node.length === 0) return 0;
    if (offset >= node.length) return this.height;
    const rect = unitRect(node, Math.max(0, Math.floor(offset)), new Frame(this.el));
    if (rect === null) return 0;
    const line = this.lines[lineIndexAt(this.lines, rect.top)];
    if (line === undefined) return 0;
    const width = line.right - line.left;
    const along = width > 0 ? Math.min(1, Math.max(0, (rect.left - line.left) / width)) : 0;
    return line.top + along * (line.bottom - line.top);
  }

  // The offset of the first character of the line at scroll position y.
  offsetAt(y: number): number {
    const node = this.node;
    if (node === null) return 0;
    const target = lineIndexAt(this.lines, y);
    if (target <= 0) return 0;
    return firstOffsetOnLine(node, new Frame(this.el), this.lines, target);
  }
}

// How far past a code unit without a rectangle (the second half of a
// surrogate pair, say) the search looks for one that has one.
const RECTLESS_RUN = 64;

// The caret position at the start of line `target`: the first code unit
// whose own line is that line or a later one. Lines only grow in text order,
// so a binary search over the offsets finds it with a few measurements.
function firstOffsetOnLine(node: Text, frame: Frame, lines: readonly LineBox[], target: number): number {
  const length = node.length;
  const lineOf = (offset: number): number => {
    for (let at = offset; at < Math.min(length, offset + RECTLESS_RUN); at += 1) {
      const rect = unitRect(node, at, frame);
      if (rect !== null) return lineIndexAt(lines, rect.top);
    }
    return lines.length;
  };
  let low = 0;
  let high = length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (lineOf(middle) >= target) high = middle;
    else low = middle + 1;
  }
  return low < length ? low : 0;
}
