import { useState } from "react";
import { api } from "../shared/api";
import { errorText } from "../shared/errorText";
import { useScript, useScripts } from "../shared/queries";
import { useChangedEvents } from "../shared/useChangedEvents";
import { openDialog } from "../shared/vellora";
import { Editor } from "./Editor";
import { EmptyState } from "./EmptyState";
import { Sidebar } from "./Sidebar";
import { TextStylePanel } from "./TextStylePanel";
import { Toast } from "./Toast";
import { UpdateNotice } from "./UpdateNotice";

const IMPORT_FILTERS = [{ name: "Text", extensions: ["txt", "md", "text"] }];

// The main window: script list, editor (or the empty state), text-style panel, toast.
export function MainApp() {
  useChangedEvents();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const scripts = useScripts().data ?? [];
  const currentId = selectedId ?? scripts[0]?.id ?? null;
  const current = useScript(currentId).data;

  const createScript = () => {
    api.createScript().then((script) => setSelectedId(script.id), () => {});
  };

  const importFile = async () => {
    let chosen: unknown;
    try {
      chosen = await openDialog({ multiple: false, filters: IMPORT_FILTERS });
    } catch {
      return;
    }
    if (typeof chosen !== "string") return;
    try {
      const script = await api.importFile(chosen);
      setSelectedId(script.id);
    } catch (error) {
      setToast(errorText(error));
    }
  };

  const start = () => {
    if (!current) return;
    api.overlayOpen(current.id).catch((error: unknown) => setToast(errorText(error)));
  };

  return (
    <div className="flex h-full overflow-hidden">
      <Sidebar
        scripts={scripts}
        selected={currentId}
        onSelect={setSelectedId}
        onNew={createScript}
        onImport={() => void importFile()}
        onStyle={() => setPanelOpen((open) => !open)}
        status={<UpdateNotice />}
      />
      {current ? (
        <Editor key={current.id} script={current} onStart={start} onDeleted={() => setSelectedId(null)} />
      ) : (
        <EmptyState onNew={createScript} onImport={() => void importFile()} />
      )}
      {panelOpen && <TextStylePanel onClose={() => setPanelOpen(false)} />}
      {toast ? <Toast text={toast} onDismiss={() => setToast(null)} /> : null}
    </div>
  );
}
