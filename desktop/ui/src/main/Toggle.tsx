type ToggleProps = { label: string; on: boolean; onChange: (on: boolean) => void };

// The whole row is the checkbox's label, so a click anywhere on it toggles.
export function Toggle({ label, on, onChange }: ToggleProps) {
  return (
    <label className="flex items-center justify-between py-1.5 text-sm font-medium">
      <span>{label}</span>
      <input
        type="checkbox"
        checked={on}
        onChange={(event) => onChange(event.target.checked)}
        className="size-4 accent-clay"
      />
    </label>
  );
}
