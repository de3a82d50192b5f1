// A round-cornered icon button on the overlay's dark toolbar, with its label
// as accessible name and tooltip.
import type { ReactNode } from "react";

import { Tooltip } from "../shared/Tooltip";

export interface OverlayIconButtonProps {
  label: string;
  onClick: () => void;
  children: ReactNode;
}

export function OverlayIconButton({ label, onClick, children }: OverlayIconButtonProps) {
  return (
    <Tooltip content={label} placement="bottom">
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className="inline-flex size-8 items-center justify-center rounded-lg bg-black/50 text-white hover:bg-white/20"
      >
        {children}
      </button>
    </Tooltip>
  );
}
