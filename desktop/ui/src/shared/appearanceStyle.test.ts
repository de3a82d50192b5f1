import { describe, expect, it } from "vitest";

import { appearanceStyle } from "./appearanceStyle";
import { DEFAULT_APPEARANCE as DEFAULTS } from "./prompter/fixtures";
import type { Appearance } from "./types";

describe("appearanceStyle", () => {
  it("gives the reading text's style for the defaults", () => {
    expect(appearanceStyle(DEFAULTS)).toEqual({
      fontSize: "25px",
      lineHeight: 1.5,
      fontFamily: "var(--font-sans)",
      fontWeight: 700,
      textAlign: "center",
      paddingLeft: "45px",
      paddingRight: "45px",
    });
  });

  it.each<[string, Partial<Appearance>, object]>([
    ["serif", { font: "serif" }, { fontFamily: "var(--font-serif)" }],
    ["mono", { font: "mono" }, { fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace" }],
    ["an unknown font leaves the page's family", { font: "fancy" as never }, { fontFamily: undefined }],
    ["a font named like an object member", { font: "toString" as never }, { fontFamily: undefined }],
    ["normal weight", { bold: false }, { fontWeight: 500 }],
    ["start alignment", { align: "start" }, { textAlign: "start" }],
    ["fractional sizes", { font_size: 31.5, margin: 0 }, { fontSize: "31.5px", paddingLeft: "0px" }],
  ])("%s", (_, change, expected) => {
    expect(appearanceStyle({ ...DEFAULTS, ...change })).toMatchObject(expected);
  });
});
