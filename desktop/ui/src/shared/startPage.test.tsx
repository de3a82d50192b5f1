import { useQueryClient } from "@tanstack/react-query";
import { act } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { queryClient } from "./queryClient";
import { startPage } from "./startPage";

function ShowsItsCache() {
  return <p>{useQueryClient() === queryClient ? "page cache" : "other"}</p>;
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("startPage", () => {
  it("renders the root view inside the page's query cache", () => {
    document.body.innerHTML = '<div id="root"></div>';
    let root: ReturnType<typeof startPage> = null;
    act(() => {
      root = startPage(<ShowsItsCache />);
    });
    expect(document.getElementById("root")!.textContent).toBe("page cache");
    act(() => root?.unmount());
  });

  it("renders nothing without a root element, but still turns context menus off", () => {
    document.body.innerHTML = "<p>no root</p>";
    expect(startPage(<ShowsItsCache />)).toBeNull();
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.querySelector("p")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
