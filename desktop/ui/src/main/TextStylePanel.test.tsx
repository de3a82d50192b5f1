import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { DEFAULT_APPEARANCE } from "../shared/prompter/fixtures";
import type { Appearance } from "../shared/types";
import { installFakeVellora } from "../test/fakeVellora";
import { renderWithQueries } from "../test/renderWithQueries";
import { SAMPLE_TEXT, TextStylePanel } from "./TextStylePanel";

const defaults = DEFAULT_APPEARANCE;

async function openPanel(stored: Appearance = defaults) {
  const fake = installFakeVellora();
  let current = stored;
  fake.answer("appearance", () => current);
  const onClose = () => {};
  const { client } = renderWithQueries(<TextStylePanel onClose={onClose} />);
  await screen.findByText("Text style");
  // The store now holds `next`, and the "changed" refresh arrives.
  const storeAndAnnounce = (next: Appearance) =>
    act(async () => {
      current = next;
      await client.invalidateQueries({ queryKey: ["appearance"] });
    });
  return { fake, storeAndAnnounce };
}

const slider = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const sentRecords = (fake: ReturnType<typeof installFakeVellora>) =>
  fake.callsOf("save_appearance").map((call) => call.args.appearance);

describe("TextStylePanel", () => {
  it("takes no room until the appearance has loaded", async () => {
    const fake = installFakeVellora();
    const { container } = renderWithQueries(<TextStylePanel onClose={() => {}} />);
    expect(container.innerHTML).toBe("");
    fake.resolve("appearance", defaults);
    expect(await screen.findByText("Text style")).toBeTruthy();
  });

  it.each<[string, () => void, Partial<Appearance>]>([
    ["a font segment", () => fireEvent.click(screen.getByRole("button", { name: "Serif" })), { font: "serif" }],
    ["Left", () => fireEvent.click(screen.getByRole("button", { name: "Left" })), { align: "start" }],
    ["the current segment", () => fireEvent.click(screen.getByRole("button", { name: "Centre" })), { align: "center" }],
    ["Bold", () => fireEvent.click(screen.getByLabelText("Bold")), { bold: false }],
    ["Text size", () => fireEvent.change(slider("Text size"), { target: { value: "64" } }), { font_size: 64 }],
    ["Line spacing", () => fireEvent.change(slider("Line spacing"), { target: { value: "1.8" } }), { line_height: 1.8 }],
    ["Margins", () => fireEvent.change(slider("Margins"), { target: { value: "0" } }), { margin: 0 }],
    ["Reading line", () => fireEvent.change(slider("Reading line"), { target: { value: "0.5" } }), { reading_line: 0.5 }],
    ["Mirror", () => fireEvent.click(screen.getByLabelText("Mirror left to right")), { mirror_horizontal: true }],
    ["Flip", () => fireEvent.click(screen.getByLabelText("Flip upside down")), { mirror_vertical: true }],
  ])("%s saves the whole record with that field replaced", async (_, operate, changed) => {
    const { fake } = await openPanel();
    operate();
    expect(sentRecords(fake)).toEqual([{ ...defaults, ...changed }]);
  });

  it("two quick changes to different fields both reach the store", async () => {
    const { fake, storeAndAnnounce } = await openPanel();
    fireEvent.change(slider("Text size"), { target: { value: "40" } });
    fireEvent.click(screen.getByLabelText("Bold"));
    fireEvent.click(screen.getByRole("button", { name: "Mono" }));
    expect(sentRecords(fake)).toEqual([
      { ...defaults, font_size: 40 },
      { ...defaults, font_size: 40, bold: false },
      { ...defaults, font_size: 40, bold: false, font: "mono" },
    ]);
    // The first refresh arrives late and shows the first store; the next change keeps all three.
    await storeAndAnnounce({ ...defaults, font_size: 40 });
    await waitFor(() => expect(slider("Text size").value).toBe("40"));
    fireEvent.change(slider("Margins"), { target: { value: "10" } });
    expect(sentRecords(fake).at(-1)).toEqual({ ...defaults, font_size: 40, bold: false, font: "mono", margin: 10 });
  });

  it("after a failed save, changes build on the stored settings again", async () => {
    const { fake } = await openPanel();
    fake.answer("save_appearance", () => {
      throw "Something went wrong.";
    });
    fireEvent.change(slider("Text size"), { target: { value: "90" } });
    await act(async () => {});
    fake.answer("save_appearance", (args: Record<string, unknown>) => args.appearance);
    fireEvent.click(screen.getByLabelText("Bold"));
    expect(sentRecords(fake).at(-1)).toEqual({ ...defaults, bold: false });
    expect(slider("Text size").value).toBe("25");
  });

  it("Reset asks for the defaults; later changes build on what it stored", async () => {
    const customised: Appearance = { ...defaults, font: "serif", font_size: 80, bold: false };
    const { fake, storeAndAnnounce } = await openPanel(customised);
    fireEvent.change(slider("Margins"), { target: { value: "5" } });
    fake.answer("reset_appearance", defaults);
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Left" }));
    expect(sentRecords(fake).at(-1)).toEqual({ ...defaults, align: "start" });
    await storeAndAnnounce(defaults);
    await waitFor(() => expect(slider("Text size").value).toBe("25"));
    expect(screen.getByRole("button", { name: "Sans" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("previews the sample in the stored style with fixed 16 px sides", async () => {
    await openPanel({ ...defaults, font: "serif", font_size: 40, margin: 90, bold: false, align: "start" });
    const preview = screen.getByText(SAMPLE_TEXT);
    expect(preview.className).toContain("prompter-text");
    expect(preview.style.fontSize).toBe("40px");
    expect(preview.style.fontWeight).toBe("500");
    expect(preview.style.textAlign).toBe("start");
    expect(preview.style.fontFamily).toBe("var(--font-serif)");
    expect(preview.style.paddingLeft).toBe("16px");
    expect(preview.style.paddingRight).toBe("16px");
  });
});
