type SliderProps = {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange: (value: number) => void;
};

export function Slider({ label, min, max, step, value, onChange }: SliderProps) {
  return (
    <label className="block">
      <span className="block text-sm font-medium">{label}</span>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
        className="mt-1.5 block w-full accent-clay"
      />
    </label>
  );
}
