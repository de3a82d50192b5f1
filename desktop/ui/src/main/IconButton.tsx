import type { ButtonHTMLAttributes } from "react";
import { Tooltip } from "../shared/Tooltip";

type Placement = "top" | "bottom" | "left" | "right";

type IconButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  label: string;
  placement?: Placement;
};

// A square icon button named by its label, which its tooltip also shows.
export function IconButton({ label, placement = "bottom", className, ...rest }: IconButtonProps) {
  const classes = [
    "flex size-9 items-center justify-center rounded-lg transition-colors",
    "enabled:hover:bg-tint disabled:opacity-40",
    className,
  ];
  return (
    <Tooltip content={label} placement={placement}>
      <button type="button" aria-label={label} {...rest} className={classes.filter(Boolean).join(" ")} />
    </Tooltip>
  );
}
