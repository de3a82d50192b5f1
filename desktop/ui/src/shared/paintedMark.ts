import { useEffect } from "react";

// Leaves a User Timing mark named `name` once the first frame after `ready`
// turned true has been painted, once per page; the start-up benchmark reads
// it (performance.getEntriesByName).
export function usePaintedMark(name: string, ready: boolean): void {
  useEffect(() => {
    if (!ready || typeof requestAnimationFrame !== "function" || marked(name)) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A frame callback runs just before the paint; a task queued from it,
    // just after.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        if (!marked(name)) performance.mark(name);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [name, ready]);
}

const marked = (name: string) => performance.getEntriesByName(name, "mark").length > 0;
