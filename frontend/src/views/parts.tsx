import { isPcStyle } from "../bridge";
import { uiText } from "../i18n";
import { Icon } from "../icons";
import type { CopiedFlag, RunShown } from "./common";

// Labels that share one place, so a control keeps the width of its widest
// label; only the shown one is visible and read out.
export function Stacked({ labels, shown }: { labels: ReadonlyArray<readonly [string, string]>; shown: string }) {
  return (
    <span class="stack">
      {labels.map(([key, text]) => (
        <span key={key} aria-hidden={key === shown ? undefined : "true"}>
          {text}
        </span>
      ))}
    </span>
  );
}

// Two labels in one place: `on` while `isOn`, else `off`.
export function TwoLabels({ off, on, isOn }: { off: string; on: string; isOn: boolean }) {
  return (
    <Stacked
      labels={[
        ["off", off],
        ["on", on],
      ]}
      shown={isOn ? "on" : "off"}
    />
  );
}

// A streamed text, with a caret while more of it may come. Its direction is
// the text's own (a Hebrew answer reads from the right), found again as it
// grows.
export function StreamedText({ text, busy }: { text: string; busy: boolean }) {
  return (
    <div class="output" dir="auto">
      {text}
      {busy ? <span class="caret" /> : null}
    </div>
  );
}

// Copies a finished result; a tick while the copy is fresh. An error notice
// stands where the result was, and what is not seen is not copied.
export function CopyButton({ shown, copied, extra = "" }: { shown: RunShown; copied: CopiedFlag; extra?: string }) {
  return (
    <button
      type="button"
      class={"btn copy " + extra}
      disabled={shown.result === "" || shown.busy || shown.error !== null}
      onClick={() => copied.copy(shown.result)}
    >
      <Icon name={copied.on ? "check" : "copy"} size={14} />
      <TwoLabels off={uiText("result.copy")} on={uiText("result.copied")} isOn={copied.on} />
    </button>
  );
}

// A PC keyboard has no ⌘ or ⇧ key: there the caps name the keys it has, in
// the same places, as the texts' glyph rewrite does.
const PC_KEYS: ReadonlyMap<string, string> = new Map([
  ["⌘", "Ctrl"],
  ["⇧", "Shift"],
  ["⌥", "Alt"],
]);

export function keyCapLabels(caps: readonly string[]): string[] {
  return isPcStyle() ? caps.map((cap) => PC_KEYS.get(cap) ?? cap) : [...caps];
}

// The caps of a shortcut, written as on a Mac ("⇧", "⌘", "1").
export function KeyCaps({ caps }: { caps: readonly string[] }) {
  return (
    <span class="caps">
      {keyCapLabels(caps).map((cap, i) => (
        <kbd key={i}>{cap}</kbd>
      ))}
    </span>
  );
}
