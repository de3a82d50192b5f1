import { describe, expect, it } from "vitest";
import { readingTime, wordCount, wordCountLabel } from "./readingTime";

const words = (n: number) => Array.from({ length: n }, () => "word").join(" ");

describe("wordCountLabel", () => {
  it.each([
    [0, "Empty"],
    [1, "1 words · about 1 min"],
    [75, "75 words · about 1 min"], // 0.5 minutes rounds up
    [224, "224 words · about 1 min"],
    [225, "225 words · about 2 min"], // 1.5 rounds up
    [300, "300 words · about 2 min"],
    [375, "375 words · about 3 min"],
  ])("%i words", (n, label) => {
    expect(wordCountLabel(n)).toBe(label);
    expect(wordCount(words(n))).toBe(n);
  });

  it("never reads under a minute", () => {
    expect(readingTime(0)).toBe("about 1 min");
  });
});

describe("wordCount", () => {
  it.each([
    ["", 0],
    ["   \n\t ", 0],
    ["  one  ", 1],
    ["one\r\ntwo", 2],
    ["one\u00a0two", 2], // no-break space
    ["one\u0085two", 2], // next line, which \s does not match
    ["one\u2003two\u3000three", 3], // em space, ideographic space
    ["one\u2028two\u2029three", 3], // line and paragraph separators
    ["one\u202ftwo\u205fthree\u1680four", 4],
    ["one\u200btwo", 1], // zero-width space is not white space
    ["one\ufefftwo", 1], // nor is the byte-order mark, which \s matches
    ["naïve café — 🎉", 4],
  ])("%j has %i", (text, n) => {
    expect(wordCount(text)).toBe(n);
  });
});
