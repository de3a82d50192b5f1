import { describe, expect, it } from "vitest";

import { type Box, chooseTooltipPlace, placeTooltip, type TooltipSide } from "./placeTooltip";

const VIEWPORT = { width: 800, height: 600 };

function box(left: number, top: number, width: number, height: number): Box {
  return { left, top, width, height, right: left + width, bottom: top + height };
}

const TIP = { width: 60, height: 24 };
const MIDDLE = box(100, 100, 40, 20); // room on every side

describe("placeTooltip", () => {
  it.each<[string, TooltipSide, Box, { width: number; height: number }, boolean, object | null]>([
    ["top, fits", "top", MIDDLE, TIP, true, { left: 90, top: 70 }],
    ["bottom, fits", "bottom", MIDDLE, TIP, true, { left: 90, top: 126 }],
    ["left, fits", "left", MIDDLE, TIP, true, { left: 34, top: 98 }],
    ["right, fits", "right", MIDDLE, TIP, true, { left: 146, top: 98 }],
    ["top, crosses the top margin", "top", box(100, 10, 40, 20), TIP, true, null],
    ["top, clamped", "top", box(100, 10, 40, 20), TIP, false, { left: 90, top: 6 }],
    ["bottom, crosses the bottom margin", "bottom", box(100, 570, 40, 20), TIP, true, null],
    ["bottom, clamped", "bottom", box(100, 570, 40, 20), TIP, false, { left: 90, top: 570 }],
    ["left, crosses the left margin", "left", box(20, 100, 40, 20), TIP, true, null],
    ["left, clamped", "left", box(20, 100, 40, 20), TIP, false, { left: 6, top: 98 }],
    ["right, crosses the right margin", "right", box(740, 100, 50, 20), TIP, true, null],
    ["right, clamped", "right", box(740, 100, 50, 20), TIP, false, { left: 734, top: 98 }],
    // Strict looks at its own side only; the other axis is clamped.
    ["top at the left edge", "top", box(0, 100, 10, 20), TIP, true, { left: 6, top: 70 }],
    ["exactly on the margin", "top", box(100, 36, 40, 20), TIP, true, { left: 90, top: 6 }],
    ["a tip wider than the viewport", "top", MIDDLE, { width: 900, height: 24 }, false, { left: 6, top: 70 }],
    ["a tip taller than the viewport", "right", MIDDLE, { width: 60, height: 700 }, false, { left: 146, top: 6 }],
  ])("%s", (_, side, anchor, tip, strict, expected) => {
    expect(placeTooltip(side, anchor, tip, strict, VIEWPORT)).toEqual(expected);
  });
});

describe("chooseTooltipPlace", () => {
  it.each<[string, TooltipSide, Box, object]>([
    ["the preferred side when it fits", "top", MIDDLE, { left: 90, top: 70 }],
    ["below an anchor 10 px from the top", "top", box(100, 10, 40, 20), { left: 90, top: 36 }],
    ["above an anchor at the bottom", "bottom", box(100, 570, 40, 20), { left: 90, top: 540 }],
    ["right of an anchor at the left edge", "left", box(20, 100, 40, 20), { left: 66, top: 98 }],
    // Neither side fits a window this short: the preferred side, clamped.
    ["clamped when neither side fits", "top", box(100, 20, 40, 560), { left: 90, top: 6 }],
  ])("%s", (_, side, anchor, expected) => {
    expect(chooseTooltipPlace(side, anchor, TIP, VIEWPORT)).toEqual(expected);
  });
});
