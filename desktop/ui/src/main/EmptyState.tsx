import { FilePlus, FileUp } from "lucide-react";
import { useState } from "react";
import { dragRegion } from "../shared/dragRegion";
import { Button } from "./Button";

type EmptyStateProps = { onNew: () => void; onImport: () => void };

// "SATURDAY, DECEMBER 19" in the user's locale, upper case.
export function todayLine(now: Date = new Date()): string {
  return now.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" }).toLocaleUpperCase();
}

export function EmptyState({ onNew, onImport }: EmptyStateProps) {
  // Taken once: the line does not roll over while the view stays.
  const [date] = useState(() => todayLine());
  return (
    <div {...dragRegion} className="flex min-w-0 flex-1 flex-col items-start justify-center px-16">
      <p className="text-sm font-semibold tracking-wider text-muted uppercase">{date}</p>
      <h1 className="mt-3 font-serif text-5xl font-medium tracking-tight">What are you saying today?</h1>
      <p className="mt-4 text-muted">No scripts yet. Write one or import a text file.</p>
      <div className="mt-8 flex gap-3">
        <Button variant="primary" onClick={onNew}>
          <FilePlus size={16} /> Write a new script
        </Button>
        <Button variant="outline" onClick={onImport}>
          <FileUp size={16} /> Import a text file
        </Button>
      </div>
    </div>
  );
}
