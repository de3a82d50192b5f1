// Records shared by the prompter's and the overlay's tests.
import type { Appearance, Script } from "../types";

export const DEFAULT_APPEARANCE: Appearance = {
  font_size: 25,
  line_height: 1.5,
  margin: 45,
  font: "sans",
  align: "center",
  bold: true,
  mirror_horizontal: false,
  mirror_vertical: false,
  reading_line: 0.15,
};

export function scriptOf(id: string, body: string): Script {
  return { id, title: "", body, updated_ms: 1, display_title: body.slice(0, 60), word_count: 0 };
}
