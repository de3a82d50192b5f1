export type TooltipSide = "top" | "bottom" | "left" | "right";

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  left: number;
  top: number;
}

export const TOOLTIP_GAP = 6;
export const TOOLTIP_VIEWPORT_MARGIN = 6;

const OPPOSITE: Record<TooltipSide, TooltipSide> = { top: "bottom", bottom: "top", left: "right", right: "left" };

const innerSize = (): Size => ({ width: window.innerWidth, height: window.innerHeight });

// Where a tip of `tip`'s size goes beside `anchor` on `side`, in viewport
// coordinates. Strict: nothing when the tip would cross the margin on that
// side. Otherwise clamped into the margins; a tip larger than the viewport
// keeps the left and top margins.
export function placeTooltip(
  side: TooltipSide,
  anchor: Box,
  tip: Size,
  strict: boolean,
  viewport: Size = innerSize(),
): Point | null {
  const margin = TOOLTIP_VIEWPORT_MARGIN;
  let left = anchor.left + anchor.width / 2 - tip.width / 2;
  let top = anchor.top + anchor.height / 2 - tip.height / 2;
  if (side === "top") top = anchor.top - TOOLTIP_GAP - tip.height;
  if (side === "bottom") top = anchor.bottom + TOOLTIP_GAP;
  if (side === "left") left = anchor.left - TOOLTIP_GAP - tip.width;
  if (side === "right") left = anchor.right + TOOLTIP_GAP;

  if (strict) {
    const crosses = {
      top: top < margin,
      bottom: top + tip.height > viewport.height - margin,
      left: left < margin,
      right: left + tip.width > viewport.width - margin,
    }[side];
    if (crosses) return null;
  }
  return {
    left: Math.max(margin, Math.min(left, viewport.width - tip.width - margin)),
    top: Math.max(margin, Math.min(top, viewport.height - tip.height - margin)),
  };
}

// The preferred side if it fits, else the opposite side if that fits, else
// the preferred side clamped: always a position.
export function chooseTooltipPlace(side: TooltipSide, anchor: Box, tip: Size, viewport: Size = innerSize()): Point {
  return (
    placeTooltip(side, anchor, tip, true, viewport) ??
    placeTooltip(OPPOSITE[side], anchor, tip, true, viewport) ??
    (placeTooltip(side, anchor, tip, false, viewport) as Point)
  );
}
