// The overlay window's page: the floated script in the prompter, with a
// hover toolbar, keys for following and closing, text-size steps and a
// resize grip.
import { AArrowDown, AArrowUp, GripHorizontal, Pause, Play, X } from "lucide-react";
import { useEffect, useState } from "react";

import { api } from "../shared/api";
import { dragRegion } from "../shared/dragRegion";
import { Prompter } from "../shared/prompter/Prompter";
import { useAppearance, useScript } from "../shared/queries";
import type { Appearance, FloatPayload } from "../shared/types";
import { useChangedEvents } from "../shared/useChangedEvents";
import { useVoiceStatus } from "../shared/useVoiceStatus";
import { startResizeDragging, subscribe } from "../shared/vellora";
import { OverlayIconButton } from "./OverlayIconButton";

// One press of "Smaller text" or "Larger text", in px, within 16 to 120.
export const FONT_STEP = 4;
const FONT_SIZE_MIN = 16;
const FONT_SIZE_MAX = 120;

const ignore = () => {};

export function steppedFontSize(fontSize: number, step: number): number {
  return Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, fontSize + step));
}

interface Floated {
  id: string | null;
  // Raised by every closing ("float" with null), so that a view floated
  // again before the next render still starts afresh: the closing and the
  // new float can land in one render.
  closings: number;
}

// The floated script: "float" events win over the one answer of
// overlay_script that covers a page started after the last event.
function useFloatedScript(): [Floated, boolean, (update: (on: boolean) => boolean) => void] {
  const [floated, setFloated] = useState<Floated>({ id: null, closings: 0 });
  const [listening, setListening] = useState(true);

  useEffect(() => {
    let alive = true;
    let heard = false;
    const end = subscribe<FloatPayload>("float", (payload) => {
      heard = true;
      setFloated((last) => ({ id: payload, closings: last.closings + (payload === null ? 1 : 0) }));
      setListening(payload !== null);
    });
    api.overlayScript().then((id) => {
      if (alive && !heard) setFloated((last) => ({ ...last, id }));
    }, ignore);
    return () => {
      alive = false;
      end();
    };
  }, []);

  return [floated, listening, setListening];
}

export function OverlayApp() {
  useChangedEvents();
  const [floated, listening, setListening] = useFloatedScript();
  const floatedId = floated.id;
  const script = useScript(floatedId);
  const appearance = useAppearance();
  const status = useVoiceStatus();

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        api.overlayClose().catch(ignore);
      } else if (event.key === " ") {
        // Every key-down counts, auto-repeat included.
        event.preventDefault();
        setListening((on) => !on);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [setListening]);

  if (floatedId === null || script.data === undefined || appearance.data === undefined) return null;
  const current: Appearance = appearance.data;
  const stepText = (step: number) => {
    api.saveAppearance({ ...current, font_size: steppedFontSize(current.font_size, step) }).catch(ignore);
  };

  return (
    <div className="group relative h-full overflow-hidden rounded-2xl bg-black/80">
      <Prompter key={`${floated.closings}:${floatedId}`} script={script.data} appearance={current} listening={listening} />
      <div
        {...dragRegion}
        className="absolute inset-x-0 top-0 flex items-center justify-between bg-linear-to-b from-black/90 to-transparent p-1.5 pb-4 opacity-0 transition-opacity group-hover:opacity-100"
      >
        <div className="flex gap-0.5">
          <OverlayIconButton label={listening ? "Pause" : "Start"} onClick={() => setListening((on) => !on)}>
            {listening ? <Pause size={16} fill="currentColor" /> : <Play size={16} fill="currentColor" />}
          </OverlayIconButton>
          <OverlayIconButton label="Smaller text" onClick={() => stepText(-FONT_STEP)}>
            <AArrowDown size={16} />
          </OverlayIconButton>
          <OverlayIconButton label="Larger text" onClick={() => stepText(FONT_STEP)}>
            <AArrowUp size={16} />
          </OverlayIconButton>
        </div>
        <div
          {...dragRegion}
          className="absolute top-1.5 left-1/2 flex h-8 w-20 -translate-x-1/2 items-center justify-center text-white/70"
        >
          <GripHorizontal size={18} className="pointer-events-none" />
        </div>
        <OverlayIconButton label="Close" onClick={() => api.overlayClose().catch(ignore)}>
          <X size={16} />
        </OverlayIconButton>
      </div>
      {status.state === "loading" && (
        <p className="prompter-text absolute inset-x-0 bottom-3 text-center text-sm">Loading</p>
      )}
      <button
        type="button"
        aria-label="Drag to resize"
        onMouseDown={(event) => {
          if (event.button === 0) startResizeDragging("SouthEast").catch(ignore);
        }}
        className="absolute right-0 bottom-0 size-5 cursor-se-resize bg-[linear-gradient(135deg,transparent_50%,rgba(255,255,255,0.5)_50%)] opacity-0 transition-opacity group-hover:opacity-100"
      />
    </div>
  );
}
