import type { ComponentChildren } from "preact";

// The controls of the settings tabs: a labelled row, a segmented choice, a
// switch and a slider with its ends and value.

export function Row({
  title,
  desc,
  children,
  extra = "",
}: {
  title: string;
  desc?: string;
  children: ComponentChildren;
  extra?: string;
}) {
  return (
    <div class={"set-row " + extra}>
      <div class="set-label">
        <div class="set-title">{title}</div>
        {desc ? <div class="set-desc muted">{desc}</div> : null}
      </div>
      <div class="set-control">{children}</div>
    </div>
  );
}

export function Choice<T extends string>({
  label,
  options,
  value,
  onChoose,
}: {
  label: string;
  options: ReadonlyArray<readonly [T, string]>;
  value: string;
  onChoose: (value: T) => void;
}) {
  return (
    <div class="seg" role="radiogroup" aria-label={label}>
      {options.map(([v, text]) => (
        <button
          key={v}
          type="button"
          role="radio"
          aria-checked={v === value ? "true" : "false"}
          onClick={() => onChoose(v)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

export function Switch({
  label,
  on,
  disabled = false,
  onToggle,
}: {
  label: string;
  on: boolean;
  disabled?: boolean;
  onToggle: () => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={on ? "true" : "false"}
      aria-label={label}
      disabled={disabled}
      onClick={onToggle}
    />
  );
}

export function SwitchRow(props: {
  title: string;
  desc: string;
  on: boolean;
  disabled?: boolean;
  onToggle: () => void;
}) {
  return (
    <Row title={props.title} desc={props.desc} extra="switch-row">
      <Switch label={props.title} on={props.on} disabled={props.disabled} onToggle={props.onToggle} />
    </Row>
  );
}

export function Slider({
  label,
  min,
  max,
  step,
  value,
  ends,
  shown,
  fill,
  wide = false,
  onMove,
}: {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  ends: readonly [string, string];
  shown: string;
  fill: number;
  wide?: boolean;
  onMove: (value: number) => void;
}) {
  return (
    <div class="slider">
      <span class="slider-end muted num">{ends[0]}</span>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-label={label}
        style={`--fill: ${Math.min(100, Math.max(0, fill))}%`}
        onInput={(e) => onMove(Number(e.currentTarget.value))}
      />
      <span class="slider-end muted num">{ends[1]}</span>
      <span class={wide ? "slider-value wide num" : "slider-value num"}>{shown}</span>
    </div>
  );
}
