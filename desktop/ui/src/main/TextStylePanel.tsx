import { X } from "lucide-react";
import { useRef } from "react";
import { api } from "../shared/api";
import { appearanceStyle } from "../shared/appearanceStyle";
import { dragRegion } from "../shared/dragRegion";
import { useAppearance } from "../shared/queries";
import type { Appearance } from "../shared/types";
import { Button } from "./Button";
import { Field } from "./Field";
import { IconButton } from "./IconButton";
import { Segmented } from "./Segmented";
import { Slider } from "./Slider";
import { Toggle } from "./Toggle";

export const SAMPLE_TEXT =
  "Good morning, and thanks for joining. Today I want to walk you through three ideas.";

const FONT_OPTIONS = [
  ["sans", "Sans"],
  ["serif", "Serif"],
  ["mono", "Mono"],
] as const;

const ALIGN_OPTIONS = [
  ["start", "Left"],
  ["center", "Centre"],
] as const;

type NumberField = "font_size" | "line_height" | "margin" | "reading_line";

const SLIDERS: ReadonlyArray<{ field: NumberField; label: string; min: number; max: number; step: number }> = [
  { field: "font_size", label: "Text size", min: 16, max: 120, step: 1 },
  { field: "line_height", label: "Line spacing", min: 1, max: 2.2, step: 0.05 },
  { field: "margin", label: "Margins", min: 0, max: 96, step: 1 },
  { field: "reading_line", label: "Reading line", min: 0.1, max: 0.7, step: 0.01 },
];

type TextStylePanelProps = { onClose: () => void };

// Every change is stored at once; the controls and the preview show the stored settings.
export function TextStylePanel({ onClose }: TextStylePanelProps) {
  const appearance = useAppearance().data;
  // The record the store holds once the saves sent so far are in. Each change is built on
  // it rather than on the last loaded settings, so two changes made before the first
  // refresh arrives both survive.
  const lastSent = useRef<Appearance | null>(null);
  if (!appearance) return null;

  const change = <K extends keyof Appearance>(field: K, value: Appearance[K]) => {
    const record: Appearance = { ...(lastSent.current ?? appearance), [field]: value };
    lastSent.current = record;
    api.saveAppearance(record).catch(() => {
      // Not stored: later changes go back to building on what was loaded.
      if (lastSent.current === record) lastSent.current = null;
    });
  };

  const reset = () => {
    lastSent.current = null;
    api.resetAppearance().then(
      (stored) => {
        if (lastSent.current === null) lastSent.current = stored;
      },
      () => {},
    );
  };

  return (
    <aside className="flex w-80 shrink-0 flex-col border-l border-rule bg-sheet">
      <div {...dragRegion} className="flex h-14 shrink-0 items-center justify-between px-4">
        <h2 className="font-serif text-xl font-medium">Text style</h2>
        <IconButton label="Close" onClick={onClose}>
          <X size={18} />
        </IconButton>
      </div>
      <div className="mx-4 h-44 shrink-0 overflow-hidden rounded-xl bg-black py-4">
        <div className="prompter-text" style={{ ...appearanceStyle(appearance), paddingLeft: "16px", paddingRight: "16px" }}>
          {SAMPLE_TEXT}
        </div>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto p-4">
        <Field label="Font">
          <Segmented value={appearance.font} options={FONT_OPTIONS} onChange={(v) => change("font", v)} />
        </Field>
        <Field label="Alignment">
          <Segmented value={appearance.align} options={ALIGN_OPTIONS} onChange={(v) => change("align", v)} />
        </Field>
        <Toggle label="Bold" on={appearance.bold} onChange={(v) => change("bold", v)} />
        {SLIDERS.map(({ field, label, min, max, step }) => (
          <Slider
            key={field}
            label={label}
            min={min}
            max={max}
            step={step}
            value={appearance[field]}
            onChange={(v) => change(field, v)}
          />
        ))}
        <div>
          <Toggle
            label="Mirror left to right"
            on={appearance.mirror_horizontal}
            onChange={(v) => change("mirror_horizontal", v)}
          />
          <Toggle
            label="Flip upside down"
            on={appearance.mirror_vertical}
            onChange={(v) => change("mirror_vertical", v)}
          />
          <p className="mt-1 text-xs text-muted">Mirror the text for a teleprompter with reflective glass.</p>
        </div>
        <Button variant="outline" className="w-full" onClick={reset}>
          Reset
        </Button>
      </div>
    </aside>
  );
}
