type SegmentedProps<T extends string> = {
  value: T;
  options: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
};

// A row of equal-width options; a press always reports its value, also the current one.
export function Segmented<T extends string>({ value, options, onChange }: SegmentedProps<T>) {
  return (
    <div className="flex rounded-lg bg-tint p-0.5">
      {options.map(([optionValue, label]) => {
        const active = optionValue === value;
        const look = active ? "bg-sheet font-medium shadow-sm" : "text-muted";
        return (
          <button
            key={optionValue}
            type="button"
            aria-pressed={active}
            onClick={() => onChange(optionValue)}
            className={`flex-1 rounded-md py-1.5 text-sm transition-colors ${look}`}
          >
            {label}
          </button>
        );
      })}
    </div>
  );
}
