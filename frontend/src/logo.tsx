import { useMemo } from "preact/hooks";

let instances = 0;

// Two slanted pills joined by a band; every instance names its own gradients
// so that several logos on one page don't share them.
export function Logo({ size = 22, glow = false }: { size?: number; glow?: boolean }) {
  const n = useMemo(() => ++instances, []);
  const a = `sv-logo-a-${n}`;
  const b = `sv-logo-b-${n}`;
  return (
    <svg
      class={glow ? "logo glow" : "logo"}
      width={size}
      height={size}
      viewBox="0 0 32 32"
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id={a} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#6f86e0" />
          <stop offset="1" stop-color="#7779c9" />
        </linearGradient>
        <linearGradient id={b} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#9a8fe0" />
          <stop offset="1" stop-color="#b6a6de" />
        </linearGradient>
      </defs>
      <g transform="rotate(-24 16 16)">
        <rect x="3" y="8" width="20" height="7" rx="3.5" fill={`url(#${a})`} />
        <path d="M19 13.5 L23 13.5 L13 18.5 L9 18.5 Z" fill="#5a5ca8" fill-opacity="0.75" />
        <rect x="9" y="17" width="20" height="7" rx="3.5" fill={`url(#${b})`} />
        <rect x="5.5" y="9.2" width="15" height="1.2" rx="0.6" fill="#fff" fill-opacity="0.28" />
        <rect x="11.5" y="18.2" width="15" height="1.2" rx="0.6" fill="#fff" fill-opacity="0.28" />
      </g>
    </svg>
  );
}
