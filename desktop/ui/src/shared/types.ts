// The back end's JSON forms as the pages receive them.

// A script as the `script`, `scripts`, `create_script`, `save_script` and
// `import_file` commands give it; the list holds the same objects.
export interface Script {
  id: string;
  title: string;
  body: string;
  updated_ms: number;
  display_title: string;
  word_count: number;
}

export type ScriptListItem = Script;

export type Font = "sans" | "serif" | "mono";
export type Align = "start" | "center";

// The reader's text style (appearance.json), members in the back end's order.
export interface Appearance {
  font_size: number;
  line_height: number;
  margin: number;
  font: Font;
  align: Align;
  bold: boolean;
  mirror_horizontal: boolean;
  mirror_vertical: boolean;
  reading_line: number;
}

export type VoiceStatus =
  | { state: "idle" | "loading" | "ready" | "listening" }
  | { state: "failed" | "mic_failed"; message: string };

export type VoiceState = VoiceStatus["state"];

// Payload of "position": the next word to read and where it starts in the
// body (UTF-16 code units), from the listening run `generation`.
export interface PositionEvent {
  script_id: string;
  word: number;
  offset: number;
  generation: number;
}

// `update_ready`: the version of the downloaded update, or null.
export type UpdateInfo = string | null;

// Payload of "changed": the areas whose stored data changed.
export type ChangedPayload = string[];

// Payload of "float": the id of the script the overlay shows, or null.
export type FloatPayload = string | null;
