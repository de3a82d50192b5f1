import { describe, expect, it } from "vitest";

import { errorText } from "./errorText";

describe("errorText", () => {
  it.each([
    ["a back-end sentence", "That script no longer exists.", "That script no longer exists."],
    ["an empty text", "", ""],
    ["an Error object", new Error("boom"), "Something went wrong."],
    ["a number", 42, "Something went wrong."],
    ["null", null, "Something went wrong."],
    ["undefined", undefined, "Something went wrong."],
  ])("of %s", (_, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
