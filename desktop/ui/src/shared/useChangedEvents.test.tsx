import { act } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { installFakeVellora } from "../test/fakeVellora";
import { renderWithQueries } from "../test/renderWithQueries";
import { useAppearance, useScript, useScripts, useUpdate } from "./queries";
import { useChangedEvents } from "./useChangedEvents";

// React Query tells its views on a later task, not a microtask.
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

function Page({ scriptId = "a" }: { scriptId?: string }) {
  useChangedEvents();
  useScripts();
  useScript(scriptId);
  useAppearance();
  useUpdate();
  return null;
}

function answerAll() {
  const fake = installFakeVellora();
  fake
    .answer("scripts", [])
    .answer("script", ({ id }: Record<string, unknown>) => ({ id }))
    .answer("appearance", {})
    .answer("update_ready", null);
  return fake;
}

const fetches = (fake: ReturnType<typeof installFakeVellora>) =>
  ["scripts", "script", "appearance", "update_ready"].map((cmd) => fake.callsOf(cmd).length);

describe('"changed" events', () => {
  it.each([
    ["scripts refreshes the list and the loaded script", ["scripts"], [2, 2, 1, 1]],
    ["appearance refreshes only the appearance", ["appearance"], [1, 1, 2, 1]],
    ["update refreshes only the ready update", ["update"], [1, 1, 1, 2]],
    ["a key that matches no query does nothing", ["voice"], [1, 1, 1, 1]],
    ["each key of the payload counts", ["update", "appearance"], [1, 1, 2, 2]],
  ])("%s", async (_, payload, expected) => {
    const fake = answerAll();
    renderWithQueries(<Page />);
    await settle();
    expect(fetches(fake)).toEqual([1, 1, 1, 1]);
    act(() => fake.emit("changed", payload));
    await settle();
    expect(fetches(fake)).toEqual(expected);
  });

  it("marks a cached script no view uses, which is fetched when next used", async () => {
    const fake = answerAll();
    const { client, rerender } = renderWithQueries(<Page scriptId="a" />);
    await settle();
    rerender(<Page scriptId="b" />);
    await settle();
    act(() => fake.emit("changed", ["scripts"]));
    await settle();
    expect(fake.callsOf("script").map((c) => c.args.id)).toEqual(["a", "b", "b"]);
    expect(client.getQueryState(["scripts", "a"])?.isInvalidated).toBe(true);
    rerender(<Page scriptId="a" />);
    await settle();
    expect(fake.callsOf("script").map((c) => c.args.id)).toEqual(["a", "b", "b", "a"]);
  });

  it.each([
    ["the first fetch", 0],
    ["a refetch", 1],
  ])("keeps the answer of the fetch started by the event over %s still running", async (_, earlier) => {
    const fake = installFakeVellora();
    function List() {
      useChangedEvents();
      const { data } = useScripts();
      return <p>{JSON.stringify(data ?? null)}</p>;
    }
    const { container } = renderWithQueries(<List />);
    await settle();
    if (earlier) {
      fake.resolve("scripts", ["first"]);
      await settle();
      act(() => fake.emit("changed", ["scripts"]));
      await settle();
    }
    act(() => fake.emit("changed", ["scripts"]));
    await settle();
    const [older, newer] = fake.callsOf("scripts").slice(-2);
    newer.resolve(["new"]);
    await settle();
    older.resolve(["old"]);
    await settle();
    expect(container.textContent).toBe('["new"]');
  });

  it("ends its subscription when the page view goes away", async () => {
    const fake = answerAll();
    const { unmount } = renderWithQueries(<Page />);
    await settle();
    expect(fake.listenerCount("changed")).toBe(1);
    unmount();
    await settle();
    expect(fake.listenerCount("changed")).toBe(0);
  });
});
