import type { CSSProperties } from "react";

import type { Appearance, Font } from "./types";

export const FONT_FAMILIES: Record<Font, string> = {
  sans: "var(--font-sans)",
  serif: "var(--font-serif)",
  mono: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace",
};

// The reading text's inline style. An unknown font leaves the page's family.
export function appearanceStyle(appearance: Appearance): CSSProperties {
  return {
    fontSize: `${appearance.font_size}px`,
    lineHeight: appearance.line_height,
    fontFamily: Object.hasOwn(FONT_FAMILIES, appearance.font) ? FONT_FAMILIES[appearance.font] : undefined,
    fontWeight: appearance.bold ? 700 : 500,
    textAlign: appearance.align === "center" ? "center" : "start",
    paddingLeft: `${appearance.margin}px`,
    paddingRight: `${appearance.margin}px`,
  };
}
