import { type ReactNode, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

import { chooseTooltipPlace, type Point, type TooltipSide } from "./placeTooltip";

export const TOOLTIP_SHOW_DELAY_MS = 400;
export const TOOLTIP_HIDE_DELAY_MS = 100;

export interface TooltipProps {
  content: ReactNode;
  placement?: TooltipSide;
  className?: string;
  children: ReactNode;
}

// A hover tip for its children, shown in the document body above the page.
export function Tooltip({ content, placement = "top", className = "", children }: TooltipProps) {
  const anchorRef = useRef<HTMLSpanElement>(null);
  const tipRef = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [open, setOpen] = useState(false);
  // Raised each time the show delay elapses, so a re-entry places it afresh.
  const [shown, setShown] = useState(0);
  const [position, setPosition] = useState<Point | null>(null);

  const schedule = (action: () => void, delay: number) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(action, delay);
  };

  const enter = () =>
    schedule(() => {
      setPosition(null);
      setOpen(true);
      setShown((count) => count + 1);
    }, TOOLTIP_SHOW_DELAY_MS);
  const leave = () => schedule(() => setOpen(false), TOOLTIP_HIDE_DELAY_MS);

  useEffect(() => () => clearTimeout(timer.current), []);

  useEffect(() => {
    if (!open) return;
    const press = () => {
      clearTimeout(timer.current);
      setOpen(false);
    };
    document.addEventListener("pointerdown", press, true);
    return () => document.removeEventListener("pointerdown", press, true);
  }, [open]);

  // Measured and placed before the frame is painted.
  useLayoutEffect(() => {
    if (!open || !anchorRef.current || !tipRef.current) return;
    const tip = tipRef.current.getBoundingClientRect();
    setPosition(chooseTooltipPlace(placement, anchorRef.current.getBoundingClientRect(), tip));
  }, [open, shown, placement]);

  return (
    <>
      <span
        ref={anchorRef}
        role="presentation"
        className={`inline-flex ${className}`.trim()}
        onPointerEnter={enter}
        onPointerLeave={leave}
      >
        {children}
      </span>
      {open &&
        createPortal(
          <div
            ref={tipRef}
            role="tooltip"
            className="tooltip pointer-events-none fixed z-50 whitespace-nowrap rounded-md bg-sheet px-2 py-1 text-xs leading-tight font-medium text-ink shadow-md ring-1 ring-rule"
            style={position ? { left: position.left, top: position.top } : { opacity: 0 }}
          >
            {content}
          </div>,
          document.body,
        )}
    </>
  );
}
