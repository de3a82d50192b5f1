import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Tooltip } from "./Tooltip";

// jsdom lays nothing out: the anchor's rectangle is set by the test, the tip
// is 60 × 20.
let anchorTop = 300;
function rect(left: number, top: number, width: number, height: number): DOMRect {
  return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return this.getAttribute("role") === "tooltip" ? rect(0, 0, 60, 20) : rect(100, anchorTop, 40, 20);
  });
});

afterEach(() => {
  vi.useRealTimers();
  anchorTop = 300;
});

function renderTooltip() {
  const view = render(
    <Tooltip content="Delete script">
      <button type="button">x</button>
    </Tooltip>,
  );
  const wrapper = screen.getByRole("presentation");
  return { ...view, wrapper };
}

const tip = () => screen.queryByRole("tooltip");
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("Tooltip", () => {
  it("opens 400 ms after the pointer enters, placed above its anchor", () => {
    const { wrapper } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    advance(399);
    expect(tip()).toBeNull();
    advance(1);
    expect(tip()?.textContent).toBe("Delete script");
    expect(tip()?.parentElement).toBe(document.body);
    expect(tip()?.style.left).toBe("90px");
    expect(tip()?.style.top).toBe("274px");
    expect(tip()?.style.opacity).toBe("");
  });

  it("closes 100 ms after the pointer leaves", () => {
    const { wrapper } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    advance(400);
    fireEvent.pointerLeave(wrapper);
    advance(99);
    expect(tip()).not.toBeNull();
    advance(1);
    expect(tip()).toBeNull();
  });

  it("stays open on re-entry within 100 ms and is placed afresh 400 ms later", () => {
    const { wrapper } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    advance(400);
    fireEvent.pointerLeave(wrapper);
    advance(50);
    anchorTop = 10; // the anchor moved: no room above it any more
    fireEvent.pointerEnter(wrapper);
    advance(399);
    expect(tip()?.style.top).toBe("274px"); // not moved while it stays open
    advance(1);
    expect(tip()?.style.top).toBe("36px"); // below the anchor now
  });

  it("a press during the show delay does not stop it from opening", () => {
    const { wrapper } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    advance(200);
    fireEvent.pointerDown(document.body);
    advance(200);
    expect(tip()).not.toBeNull();
  });

  it("a press anywhere while open closes it at once", () => {
    const { wrapper } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    advance(400);
    fireEvent.pointerDown(document.body);
    expect(tip()).toBeNull();
  });

  it("a press closes it also while a hide is pending, and the hide timer is dropped", () => {
    const { wrapper } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    advance(400);
    fireEvent.pointerLeave(wrapper);
    fireEvent.pointerDown(document.body);
    expect(tip()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("going away cancels the pending show", () => {
    const { wrapper, unmount } = renderTooltip();
    fireEvent.pointerEnter(wrapper);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
