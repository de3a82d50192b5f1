import { afterEach, describe, expect, it } from "vitest";

import { suppressContextMenu } from "./suppressContextMenu";

let remove = () => {};
afterEach(() => remove());

function rightClick(html: string): boolean {
  document.body.innerHTML = html;
  remove = suppressContextMenu();
  const target = document.querySelector("[data-target]") as HTMLElement;
  const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return !event.defaultPrevented; // true: the system's menu shows
}

describe("suppressContextMenu", () => {
  it.each([
    ["a text area", "<textarea data-target></textarea>", true],
    ["a title input", '<input type="text" data-target>', true],
    ["an element inside contenteditable", '<div contenteditable="true"><b data-target>x</b></div>', true],
    ['contenteditable=""', '<div contenteditable="" data-target>x</div>', true],
    ['contenteditable="false"', '<div contenteditable="false" data-target>x</div>', false],
    ["a button", "<button data-target>Start</button>", false],
    ["plain text", "<p><span data-target>Hello</span></p>", false],
  ])("on %s", (_, html, native) => {
    expect(rightClick(html)).toBe(native);
  });

  it("cancels before the page's own listeners see the event", () => {
    document.body.innerHTML = "<p data-target>x</p>";
    remove = suppressContextMenu();
    let seen: boolean | null = null;
    document.querySelector("p")!.addEventListener("contextmenu", (e) => (seen = e.defaultPrevented));
    document.querySelector("p")!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(seen).toBe(true);
  });
});
