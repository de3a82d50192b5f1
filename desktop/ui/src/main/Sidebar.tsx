import { FilePlus, FileUp, Type } from "lucide-react";
import type { ReactNode } from "react";
import { dragRegion } from "../shared/dragRegion";
import type { Script } from "../shared/types";
import { Brand } from "./Brand";
import { IconButton } from "./IconButton";
import { wordCountLabel } from "./readingTime";

type SidebarProps = {
  scripts: Script[];
  selected: string | null;
  onSelect: (id: string) => void;
  onNew: () => void;
  onImport: () => void;
  onStyle: () => void;
  status: ReactNode;
};

export function Sidebar({ scripts, selected, onSelect, onNew, onImport, onStyle, status }: SidebarProps) {
  return (
    <aside className="flex w-72 shrink-0 flex-col border-r border-rule bg-sheet">
      {/* The left padding keeps the title bar's window buttons clear. */}
      <div {...dragRegion} className="flex h-14 shrink-0 items-center justify-end gap-1 pr-3 pl-20">
        <IconButton label="Write a new script" onClick={onNew}>
          <FilePlus size={18} />
        </IconButton>
        <IconButton label="Import a text file" onClick={onImport}>
          <FileUp size={18} />
        </IconButton>
        <IconButton label="Text style" onClick={onStyle}>
          <Type size={18} />
        </IconButton>
      </div>
      <div {...dragRegion} className="shrink-0 px-5 pb-4">
        <Brand />
        {status}
      </div>
      <nav className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
        {scripts.map((script) => (
          <ScriptRow
            key={script.id}
            script={script}
            current={script.id === selected}
            onSelect={() => {
              if (script.id !== selected) onSelect(script.id);
            }}
          />
        ))}
      </nav>
    </aside>
  );
}

type ScriptRowProps = { script: Script; current: boolean; onSelect: () => void };

function ScriptRow({ script, current, onSelect }: ScriptRowProps) {
  const background = current ? "bg-tint" : "hover:bg-tint/60";
  return (
    <button
      type="button"
      onClick={onSelect}
      aria-current={current ? "true" : undefined}
      className={`mb-0.5 block w-full rounded-lg px-3 py-2.5 text-left ${background}`}
    >
      <span className="block truncate font-serif text-[17px] font-medium">
        {script.display_title || "Untitled script"}
      </span>
      <span className="mt-0.5 block text-xs text-muted">{wordCountLabel(script.word_count)}</span>
    </button>
  );
}
