// The page side of following the voice: keeps the recogniser prepared for
// the shown script, starts listening from the line at the reading line,
// hands reading positions to this window's pacer, scrolls to the pacer's
// position every frame, and yields to the user while they scroll by hand.
import { useEffect, useRef } from "react";

import { api } from "../api";
import type { PositionEvent, VoiceStatus } from "../types";
import { useVoiceStatus } from "../useVoiceStatus";
import { listen, log, type Unlisten } from "../vellora";
import { TextLayout } from "./textLayout";

// The pace assumed when the pacer starts: 150 words a minute.
export const READING_WORDS_PER_SECOND = 2.5;
// Quiet time after the last manual input before following takes over again.
export const MANUAL_SCROLL_QUIET_MS = 250;

export interface VoiceFollowArgs {
  scriptId: string;
  body: string;
  scroller: HTMLElement | null;
  text: HTMLElement | null;
  listening: boolean;
}

const READY_STATES: ReadonlySet<VoiceStatus["state"]> = new Set(["ready", "listening", "mic_failed"]);

const WHITE_SPACE = /\p{White_Space}+/u;

export function countWords(text: string): number {
  return text.split(WHITE_SPACE).filter((piece) => piece !== "").length;
}

const ignore = () => {};

// State of one run: from the moment following starts until its teardown.
interface Run {
  alive: boolean;
  frame: number | null;
  quietTimer: ReturnType<typeof setTimeout> | null;
  // Bumped by every manual input, so a re-seek knows whether input came
  // while it waited.
  manualInputs: number;
  // Positions of older generations are dropped; none pass until
  // voice_listen has answered.
  floor: number;
  unlisten: Unlisten | null;
}

export function useVoiceFollow({ scriptId, body, scroller, text, listening }: VoiceFollowArgs): VoiceStatus {
  const status = useVoiceStatus();
  const ready = READY_STATES.has(status.state);
  const layout = useRef<TextLayout | null>(null);
  const manual = useRef(false);

  useEffect(() => {
    if (scriptId !== "" && body !== "") api.voicePrepare(scriptId).catch(ignore);
  }, [scriptId, body]);

  // A new layout on every size change of the text, the first report included.
  useEffect(() => {
    layout.current = null;
    if (text === null) return;
    const observer = new ResizeObserver(() => {
      layout.current = new TextLayout(text);
    });
    observer.observe(text);
    return () => observer.disconnect();
  }, [text]);

  useEffect(() => {
    if (!listening || !ready || scriptId === "" || scroller === null || text === null) return;
    const currentLayout = () => (layout.current ??= new TextLayout(text));
    const run: Run = {
      alive: true,
      frame: null,
      quietTimer: null,
      manualInputs: 0,
      floor: Number.POSITIVE_INFINITY,
      unlisten: null,
    };
    manual.current = false;

    const onPosition = ({ payload }: { payload: PositionEvent }) => {
      if (!run.alive || payload.script_id !== scriptId || manual.current || payload.generation < run.floor) return;
      api.pacerReaderAt(currentLayout().scrollFor(payload.offset), performance.now()).catch(ignore);
    };

    // At most one tick is outstanding: the next frame is asked for only once
    // the answer is in.
    const frameStep = async () => {
      run.frame = null;
      if (!run.alive) return;
      let position: number | null;
      try {
        position = await api.pacerTick(performance.now());
      } catch {
        return;
      }
      if (!run.alive) return;
      if (typeof position === "number" && !manual.current) scroller.scrollTop = position;
      run.frame = requestAnimationFrame(frameStep);
    };

    const start = async () => {
      const at = currentLayout();
      const offset = at.offsetAt(scroller.scrollTop);
      log.info(`start at scroll ${Math.round(scroller.scrollTop)}, offset ${offset}`).catch(ignore);
      try {
        const generation = await api.voiceListen(offset);
        if (!run.alive) return;
        run.floor = generation;
        const words = countWords(text.textContent ?? "");
        const readingSpeed = words === 0 ? 0 : (at.height / words) * READING_WORDS_PER_SECOND;
        await api.pacerStart(at.lineHeight, scroller.scrollTop, readingSpeed);
        if (!run.alive) return;
        run.frame = requestAnimationFrame(frameStep);
      } catch {
        // The text stays still until this run is torn down.
      }
    };

    const reseek = async (inputs: number) => {
      run.quietTimer = null;
      const y = scroller.scrollTop;
      const offset = currentLayout().offsetAt(y);
      log.info(`scrolled by hand to ${Math.round(y)}, offset ${offset}`).catch(ignore);
      try {
        const generation = await api.voiceSeek(offset);
        if (!run.alive) return;
        run.floor = generation;
        await api.pacerReset(scroller.scrollTop);
      } catch {
        // Still scrolling by hand: a later quiet period tries again.
        return;
      }
      if (run.alive && run.manualInputs === inputs) manual.current = false;
    };

    const onManualInput = () => {
      manual.current = true;
      run.manualInputs += 1;
      const inputs = run.manualInputs;
      if (run.quietTimer !== null) clearTimeout(run.quietTimer);
      run.quietTimer = setTimeout(() => void reseek(inputs), MANUAL_SCROLL_QUIET_MS);
    };

    listen<PositionEvent>("position", onPosition).then((unlisten) => {
      if (run.alive) run.unlisten = unlisten;
      else void unlisten();
    }, ignore);
    scroller.addEventListener("wheel", onManualInput, { passive: true });
    scroller.addEventListener("keydown", onManualInput);
    void start();

    return () => {
      run.alive = false;
      if (run.frame !== null) cancelAnimationFrame(run.frame);
      if (run.quietTimer !== null) clearTimeout(run.quietTimer);
      manual.current = false;
      scroller.removeEventListener("wheel", onManualInput);
      scroller.removeEventListener("keydown", onManualInput);
      if (run.unlisten !== null) void run.unlisten();
      api.voicePause().catch(ignore);
      api.pacerStop().catch(ignore);
    };
  }, [listening, ready, scriptId, scroller, text]);

  return status;
}
