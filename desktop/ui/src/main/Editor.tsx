import { Play, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../shared/api";
import { dragRegion } from "../shared/dragRegion";
import type { Script } from "../shared/types";
import { Button } from "./Button";
import { IconButton } from "./IconButton";
import { wordCount, wordCountLabel } from "./readingTime";

export const AUTOSAVE_DELAY_MS = 400;

type Edit = { title: string; body: string };

type EditorProps = {
  script: Script;
  onStart: () => void;
  onDeleted: () => void;
};

// Edits one script (the caller keys it by the script's id). Typing saves after a
// 400 ms pause; Start saves first; leaving the script saves what is still pending.
export function Editor({ script, onStart, onDeleted }: EditorProps) {
  const id = script.id;
  const [title, setTitle] = useState(script.title);
  const [body, setBody] = useState(script.body);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const pending = useRef<Edit | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const words = useMemo(() => wordCount(body), [body]);

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  // Takes the pending edit before calling, so the timer and Start never send one edit twice.
  const flush = (): Promise<unknown> => {
    cancelTimer();
    const edit = pending.current;
    pending.current = null;
    if (edit === null) return Promise.resolve();
    return api.saveScript(id, edit.title, edit.body);
  };

  const schedule = (edit: Edit) => {
    pending.current = edit;
    cancelTimer();
    timer.current = setTimeout(() => {
      flush().catch(() => {});
    }, AUTOSAVE_DELAY_MS);
  };

  useEffect(() => {
    const pendingEdit = pending;
    const pendingTimer = timer;
    return () => {
      // Discarded: what is still pending goes to this editor's own script.
      if (pendingTimer.current !== null) clearTimeout(pendingTimer.current);
      pendingTimer.current = null;
      const edit = pendingEdit.current;
      pendingEdit.current = null;
      if (edit !== null) api.saveScript(id, edit.title, edit.body).catch(() => {});
    };
  }, [id]);

  const changeTitle = (next: string) => {
    setTitle(next);
    schedule({ title: next, body });
  };

  const changeBody = (next: string) => {
    setBody(next);
    schedule({ title, body: next });
  };

  const start = () => {
    flush().then(onStart, () => {});
  };

  const confirmDelete = () => {
    // The deleted script must not be written again by a late save.
    cancelTimer();
    pending.current = null;
    api.deleteScript(id).then(onDeleted, () => {});
  };

  return (
    <div className="flex min-w-0 flex-1 flex-col">
      <div {...dragRegion} className="flex h-14 shrink-0 items-center justify-end gap-1 px-4">
        {confirmingDelete ? (
          <>
            <span className="mr-2 text-sm text-muted">Delete script?</span>
            <Button onClick={() => setConfirmingDelete(false)}>Cancel</Button>
            <Button className="text-danger" onClick={confirmDelete}>
              Delete
            </Button>
          </>
        ) : (
          <IconButton label="Delete script" onClick={() => setConfirmingDelete(true)}>
            <Trash2 size={18} />
          </IconButton>
        )}
      </div>
      <div className="mx-auto flex min-h-0 w-full max-w-3xl flex-1 flex-col px-10">
        <input
          type="text"
          value={title}
          onChange={(event) => changeTitle(event.target.value)}
          placeholder="Title"
          spellCheck={false}
          autoCorrect="off"
          autoCapitalize="off"
          className="w-full bg-transparent font-serif text-4xl font-medium tracking-tight outline-none placeholder:text-muted/60"
        />
        <p className="mt-1 text-sm text-muted">{wordCountLabel(words)}</p>
        <textarea
          value={body}
          onChange={(event) => changeBody(event.target.value)}
          placeholder="Write or paste your script"
          className="mt-6 min-h-0 w-full flex-1 resize-none bg-transparent font-sans text-[17px] leading-relaxed outline-none placeholder:text-muted/60"
        />
      </div>
      <div className="flex shrink-0 items-center justify-end gap-2 border-t border-rule px-6 py-4">
        <Button variant="primary" className="px-6" disabled={words === 0} onClick={start}>
          <Play size={16} fill="currentColor" /> Start
        </Button>
      </div>
    </div>
  );
}
