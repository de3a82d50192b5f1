// The script's body in the reader's style, scrolled so that the words being
// read sit at the reading line, with the voice-follow loop running over it.
import { useState, type CSSProperties } from "react";

import { appearanceStyle } from "../appearanceStyle";
import type { Appearance, Script } from "../types";
import { useVoiceFollow } from "./useVoiceFollow";

// The reading line is at least this many line pitches below the top.
export const READING_LINE_MIN_LINES = 1.5;

export interface PrompterGeometry {
  scroller: CSSProperties;
  inner: CSSProperties;
  marker: CSSProperties;
}

// The styles that place the reading line: its offset R from the top of the
// view is the reading-line fraction of the height, at least 1.5 line pitches,
// at most half the height (cqh refers to the view's outer box).
export function prompterGeometry(appearance: Appearance): PrompterGeometry {
  const pitch = appearance.font_size * appearance.line_height;
  const reading = `min(max(calc(${appearance.reading_line} * 100cqh), ${READING_LINE_MIN_LINES * pitch}px), 50cqh)`;
  const mask = `linear-gradient(to bottom, black calc(${reading} + ${1.5 * pitch}px), transparent 100%)`;
  const h = appearance.mirror_horizontal ? -1 : 1;
  const v = appearance.mirror_vertical ? -1 : 1;
  return {
    scroller: { transform: `scale(${h}, ${v})`, maskImage: mask, WebkitMaskImage: mask },
    inner: { paddingTop: reading, paddingBottom: `calc(100cqh - ${reading})` },
    marker: { top: `calc(${reading} + ${0.2 * pitch}px)`, height: `${0.6 * pitch}px` },
  };
}

export interface PrompterProps {
  script: Script;
  appearance: Appearance;
  listening: boolean;
}

export function Prompter({ script, appearance, listening }: PrompterProps) {
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const [text, setText] = useState<HTMLDivElement | null>(null);
  const status = useVoiceFollow({ scriptId: script.id, body: script.body, scroller, text, listening });
  const geometry = prompterGeometry(appearance);
  const failure = status.state === "failed" || status.state === "mic_failed" ? status.message : null;

  return (
    <div className="relative h-full w-full [container-type:size]">
      <div
        ref={setScroller}
        tabIndex={-1}
        className="no-scrollbar h-full overflow-y-auto outline-none"
        style={geometry.scroller}
        data-prompter-scroller=""
      >
        <div style={geometry.inner}>
          <div ref={setText} className="prompter-text" style={appearanceStyle(appearance)} data-prompter-text="">
            {script.body}
          </div>
        </div>
      </div>
      <div
        className="pointer-events-none absolute left-0 w-[5px] rounded-r-[3px] bg-clay"
        style={geometry.marker}
        data-prompter-marker=""
      />
      {failure !== null && (
        <p className="prompter-text absolute inset-x-0 bottom-3 text-center text-sm">{failure}</p>
      )}
    </div>
  );
}
