// The logo (three reading lines on a dark tile) and the word mark.
function Logo() {
  return (
    <svg width={28} height={28} viewBox="0 0 824 824" aria-hidden="true" className="shrink-0">
      <rect width={824} height={824} rx={185.4} fill="#101014" />
      <rect x={183.1} y={251.8} width={457.8} height={57.2} fill="#ffffff" />
      <rect x={183.1} y={389.1} width={457.8} height={57.2} fill="#FFC83D" />
      <rect x={183.1} y={526.4} width={320.4} height={57.2} fill="#ffffff" fillOpacity={0.4} />
    </svg>
  );
}

export function Brand() {
  return (
    <div className="flex items-center gap-2.5">
      <Logo />
      <span className="font-serif text-[22px] leading-7 font-semibold">
        Vellora<span className="text-clay">.</span>
      </span>
    </div>
  );
}
