import type { ButtonHTMLAttributes } from "react";

export type ButtonVariant = "primary" | "outline" | "ghost";

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & { variant?: ButtonVariant };

const VARIANT_CLASSES: Record<ButtonVariant, string> = {
  primary: "bg-ink text-paper enabled:hover:opacity-90",
  outline: "border border-ink/80 enabled:hover:bg-tint",
  ghost: "enabled:hover:bg-tint",
};

export function Button({ variant = "ghost", className, ...rest }: ButtonProps) {
  const classes = [
    "inline-flex items-center justify-center gap-2 rounded-lg px-3.5 py-2 text-sm font-medium",
    "transition-colors disabled:opacity-40",
    VARIANT_CLASSES[variant],
    className,
  ];
  return <button type="button" {...rest} className={classes.filter(Boolean).join(" ")} />;
}
