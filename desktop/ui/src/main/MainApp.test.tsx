import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Script } from "../shared/types";
import { type FakeVellora, installFakeVellora } from "../test/fakeVellora";
import { renderWithQueries } from "../test/renderWithQueries";
import { AUTOSAVE_DELAY_MS } from "./Editor";
import { MainApp } from "./MainApp";

function makeScript(id: string, title: string, body: string): Script {
  const words = body.split(/\s+/).filter(Boolean).length;
  return { id, title, body, updated_ms: 0, display_title: title || body.split("\n")[0], word_count: words };
}

const first = makeScript("a1", "Keynote", "Hello there everyone");
const second = makeScript("b2", "Toast", "Raise your glasses high");

// A back end holding `library` (newest first); `script` fails for a missing id.
function startApp(library: Script[]): { fake: FakeVellora; library: Script[] } {
  const fake = installFakeVellora();
  fake.answer("scripts", () => [...library]);
  fake.answer("script", ({ id }: Record<string, unknown>) => {
    const found = library.find((s) => s.id === id);
    if (!found) throw "That script no longer exists.";
    return found;
  });
  fake.answer("update_ready", null);
  renderWithQueries(<MainApp />);
  return { fake, library };
}

// Lets answered calls and the query cache's scheduled work (timers, when faked) run.
const flush = () =>
  act(async () => {
    for (let round = 0; round < 5; round++) {
      if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
      else await new Promise((done) => setTimeout(done, 0));
    }
  });
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const body = () => screen.getByPlaceholderText<HTMLTextAreaElement>("Write or paste your script");
const title = () => screen.getByPlaceholderText<HTMLInputElement>("Title");
const type = (element: HTMLElement, value: string) => fireEvent.change(element, { target: { value } });
const saves = (fake: FakeVellora) => fake.callsOf("save_script").map((call) => call.args);

// Loads with real timers (the query cache's own scheduling), then fakes them for the edits.
async function openFirst(library: Script[]) {
  const app = startApp(library);
  await screen.findByDisplayValue(library[0].body);
  vi.useFakeTimers();
  return app;
}

afterEach(() => {
  vi.useRealTimers();
});

describe("autosave", () => {
  it("saves title and body once typing pauses for 400 ms", async () => {
    const { fake } = await openFirst([first]);
    type(body(), "Hello there");
    await wait(AUTOSAVE_DELAY_MS - 1);
    type(title(), "Keynote v2");
    await wait(AUTOSAVE_DELAY_MS - 1);
    expect(saves(fake)).toEqual([]);
    await wait(1);
    expect(saves(fake)).toEqual([{ id: "a1", title: "Keynote v2", body: "Hello there" }]);
    await wait(AUTOSAVE_DELAY_MS * 3);
    expect(saves(fake)).toHaveLength(1);
  });

  it("switching within 400 ms saves the typed text to the script being left", async () => {
    const { fake } = await openFirst([first, second]);
    type(body(), "Edited first body");
    await wait(100);
    fireEvent.click(screen.getByRole("button", { name: /Toast/ }));
    expect(saves(fake)).toEqual([{ id: "a1", title: "Keynote", body: "Edited first body" }]);
    await flush();
    expect(body().value).toBe(second.body);
    await wait(AUTOSAVE_DELAY_MS * 3);
    expect(saves(fake)).toHaveLength(1);
  });

  it("a failed autosave is not retried; the next change sends the whole text again", async () => {
    const { fake } = await openFirst([first]);
    fake.answer("save_script", () => {
      throw "Something went wrong.";
    });
    type(body(), "one");
    await wait(AUTOSAVE_DELAY_MS);
    await wait(AUTOSAVE_DELAY_MS * 3);
    expect(saves(fake)).toHaveLength(1);
    expect(body().value).toBe("one");
    type(title(), "T");
    await wait(AUTOSAVE_DELAY_MS);
    expect(saves(fake)[1]).toEqual({ id: "a1", title: "T", body: "one" });
  });

  it("a refresh of the script after a save leaves the editor's text alone", async () => {
    const { fake, library } = await openFirst([first]);
    type(body(), "typed in the page");
    await wait(AUTOSAVE_DELAY_MS);
    library[0] = makeScript("a1", "Keynote", "older text from the store");
    act(() => fake.emit("changed", ["scripts"]));
    await flush();
    expect(body().value).toBe("typed in the page");
  });
});

describe("Start", () => {
  it("saves the pending edit before asking for the overlay", async () => {
    const { fake } = await openFirst([first]);
    type(body(), "Fresh words to read");
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await flush();
    expect(fake.callsOf("overlay_open")).toHaveLength(0);
    fake.resolve("save_script", first);
    await flush();
    const order = fake.calls.map((call) => call.cmd).filter((cmd) => cmd === "save_script" || cmd === "overlay_open");
    expect(order).toEqual(["save_script", "overlay_open"]);
    expect(fake.pending("overlay_open").args).toEqual({ scriptId: "a1" });
    // The timer's save was taken by Start: nothing is sent twice.
    await wait(AUTOSAVE_DELAY_MS * 3);
    expect(saves(fake)).toHaveLength(1);
  });

  it("opens the overlay at once when nothing is pending", async () => {
    const { fake } = await openFirst([first]);
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await flush();
    expect(saves(fake)).toEqual([]);
    expect(fake.callsOf("overlay_open")).toHaveLength(1);
  });

  it("does not open the overlay when the save fails, and shows nothing", async () => {
    const { fake } = await openFirst([first]);
    type(body(), "Words");
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    fake.reject("save_script", "Something went wrong.");
    await flush();
    expect(fake.callsOf("overlay_open")).toHaveLength(0);
    expect(screen.queryByText("Something went wrong.")).toBeNull();
  });

  it("shows an overlay failure in the toast until it is clicked", async () => {
    const { fake } = await openFirst([first]);
    fake.answer("overlay_open", () => {
      throw "The overlay isn't available.";
    });
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await flush();
    const toast = screen.getByRole("button", { name: "The overlay isn't available." });
    await wait(60_000);
    fireEvent.click(toast);
    expect(screen.queryByText("The overlay isn't available.")).toBeNull();
  });

  it("is disabled while the body has no word, whatever the title", async () => {
    await openFirst([first]);
    const start = screen.getByRole("button", { name: "Start" });
    type(body(), " \n\u00a0 ");
    type(title(), "Only a title");
    expect((start as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Empty")).toBeTruthy();
    type(body(), "word");
    expect((start as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByText("1 words · about 1 min")).toBeTruthy();
  });
});

describe("delete", () => {
  it("a confirmed delete drops the pending edit and sends no save", async () => {
    const { fake, library } = await openFirst([first, second]);
    type(body(), "Edit that must not come back");
    fireEvent.click(screen.getByRole("button", { name: "Delete script" }));
    expect(screen.getByText("Delete script?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(fake.pending("delete_script").args).toEqual({ id: "a1" });
    await wait(AUTOSAVE_DELAY_MS * 2);
    library.splice(0, 1);
    act(() => fake.emit("changed", ["scripts"]));
    fake.resolve("delete_script", null);
    await flush();
    await flush();
    expect(body().value).toBe(second.body);
    await wait(AUTOSAVE_DELAY_MS * 2);
    expect(saves(fake)).toEqual([]);
  });

  it("Cancel keeps the script and its pending edit", async () => {
    const { fake } = await openFirst([first]);
    type(body(), "Keep me");
    fireEvent.click(screen.getByRole("button", { name: "Delete script" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("button", { name: "Delete script" })).toBeTruthy();
    await wait(AUTOSAVE_DELAY_MS);
    expect(saves(fake)).toEqual([{ id: "a1", title: "Keynote", body: "Keep me" }]);
    expect(fake.callsOf("delete_script")).toHaveLength(0);
  });

  it("a failed delete keeps the confirmation and the script", async () => {
    const { fake } = await openFirst([first]);
    fireEvent.click(screen.getByRole("button", { name: "Delete script" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fake.reject("delete_script", "Something went wrong.");
    await flush();
    expect(screen.getByText("Delete script?")).toBeTruthy();
    expect(body().value).toBe(first.body);
  });

  it("deleting the last script leads to the empty state", async () => {
    const { fake, library } = await openFirst([first]);
    fireEvent.click(screen.getByRole("button", { name: "Delete script" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    library.splice(0);
    act(() => fake.emit("changed", ["scripts"]));
    fake.resolve("delete_script", null);
    await flush();
    await flush();
    expect(screen.getByText("What are you saying today?")).toBeTruthy();
  });
});

describe("list and empty state", () => {
  beforeEach(() => {
    vi.useRealTimers();
  });

  it("with no scripts shows the empty state and an empty list", async () => {
    startApp([]);
    expect(await screen.findByText("What are you saying today?")).toBeTruthy();
    expect(screen.getByText("No scripts yet. Write one or import a text file.")).toBeTruthy();
    const date = screen.getByText((_, el) => el?.tagName === "P" && el.textContent === el.textContent?.toLocaleUpperCase() && /\d/.test(el.textContent ?? ""));
    expect(date.textContent).toContain(String(new Date().getDate()));
    expect(screen.getAllByRole("button", { name: /Write a new script/ })).toHaveLength(2);
    expect(screen.queryAllByRole("button", { current: true })).toHaveLength(0);
  });

  it("marks the first script as current until another is chosen; rows show titles and counts", async () => {
    const untitled = makeScript("c3", "", "");
    startApp([first, untitled, second]);
    await screen.findByDisplayValue(first.body);
    expect(screen.getByRole("button", { current: true }).textContent).toContain("Keynote");
    expect(screen.getByText("Untitled script")).toBeTruthy();
    // The row's count, and the editor's own count of the same body.
    expect(screen.getAllByText("3 words · about 1 min")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: /Toast/ }));
    await screen.findByDisplayValue(second.body);
    expect(screen.getByRole("button", { current: true }).textContent).toContain("Toast");
  });

  it("New selects the created script", async () => {
    const { fake, library } = startApp([first]);
    await screen.findByDisplayValue(first.body);
    const created = makeScript("n9", "", "");
    fake.answer("create_script", () => {
      library.unshift(created);
      return created;
    });
    fireEvent.click(screen.getByRole("button", { name: "Write a new script" }));
    await waitFor(() => expect(fake.callsOf("script").at(-1)?.args).toEqual({ id: "n9" }));
    await waitFor(() => expect(title().value).toBe(""));
    expect(body().value).toBe("");
  });
});

describe("import", () => {
  beforeEach(() => {
    vi.useRealTimers();
  });

  it("asks for one text file and selects the imported script", async () => {
    const { fake, library } = startApp([first]);
    await screen.findByDisplayValue(first.body);
    const imported = makeScript("i5", "notes.txt", "From a file");
    fake.answer("plugin:dialog|open", "/home/me/notes.txt");
    fake.answer("import_file", () => {
      library.unshift(imported);
      return imported;
    });
    fireEvent.click(screen.getByRole("button", { name: "Import a text file" }));
    await screen.findByDisplayValue("From a file");
    expect(fake.callsOf("plugin:dialog|open")[0].args).toEqual({
      multiple: false,
      filters: [{ name: "Text", extensions: ["txt", "md", "text"] }],
    });
    expect(fake.callsOf("import_file")[0].args).toEqual({ path: "/home/me/notes.txt" });
  });

  it.each([
    ["cancelled", null],
    ["failing", undefined],
  ])("a %s dialog imports nothing and shows nothing", async (_, answer) => {
    const { fake } = startApp([]);
    await screen.findByText("What are you saying today?");
    if (answer === undefined) {
      fake.answer("plugin:dialog|open", () => {
        throw "no dialog";
      });
    } else {
      fake.answer("plugin:dialog|open", answer);
    }
    fireEvent.click(screen.getAllByRole("button", { name: /Import a text file/ })[1]);
    await flush();
    expect(fake.callsOf("import_file")).toHaveLength(0);
    expect(screen.queryByText("no dialog")).toBeNull();
  });

  it("shows the back end's sentence in the toast, replacing an older one; the selection stays", async () => {
    const { fake } = startApp([first]);
    await screen.findByDisplayValue(first.body);
    fake.answer("plugin:dialog|open", "/tmp/empty.txt");
    fake.answer("import_file", () => {
      throw "There's no text to import.";
    });
    fireEvent.click(screen.getByRole("button", { name: "Import a text file" }));
    expect(await screen.findByText("There's no text to import.")).toBeTruthy();
    fake.answer("import_file", () => {
      throw { unexpected: true };
    });
    fireEvent.click(screen.getByRole("button", { name: "Import a text file" }));
    expect(await screen.findByText("Something went wrong.")).toBeTruthy();
    expect(screen.queryByText("There's no text to import.")).toBeNull();
    expect(body().value).toBe(first.body);
  });
});

describe("update notice", () => {
  beforeEach(() => {
    vi.useRealTimers();
  });

  it("shows the waiting version and keeps a restart failure under it", async () => {
    const fake = installFakeVellora();
    fake.answer("scripts", []).answer("update_ready", "0.2.0");
    fake.answer("update_restart", () => {
      throw "No update is waiting.";
    });
    renderWithQueries(<MainApp />);
    const notice = (await screen.findByText("Restart")).closest("button") as HTMLButtonElement;
    expect(notice.textContent).toBe("Version 0.2.0 is ready · Restart");
    fireEvent.click(notice);
    expect(await screen.findByText("No update is waiting.")).toBeTruthy();
  });

  it("is absent without a waiting update", async () => {
    const { fake } = startApp([]);
    await screen.findByText("What are you saying today?");
    await flush();
    expect(fake.callsOf("update_ready")).toHaveLength(1);
    expect(screen.queryByText(/is ready/)).toBeNull();
  });
});
