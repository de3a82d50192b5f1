import { useEffect, useState } from "react";

import { api } from "./api";
import type { VoiceStatus } from "./types";
import { subscribe } from "./vellora";

// The voice status from "voice" events; the first `voice_status` answer
// counts only while no event has arrived, since an event is always newer.
export function useVoiceStatus(): VoiceStatus {
  const [status, setStatus] = useState<VoiceStatus>({ state: "idle" });
  useEffect(() => {
    let alive = true;
    let heard = false;
    const end = subscribe<VoiceStatus>("voice", (payload) => {
      heard = true;
      setStatus(payload);
    });
    api.voiceStatus().then(
      (answer) => {
        if (alive && !heard) setStatus(answer);
      },
      () => {},
    );
    return () => {
      alive = false;
      end();
    };
  }, []);
  return status;
}
