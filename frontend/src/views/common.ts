import { invoke } from "../bridge";
import { setUiLocale, uiLocale, type UiLocale } from "../i18n";
import { followSave } from "../settings-status";
import type { RunSlot } from "../runs";
import type { RunEvent } from "../types";
import { ignore, Timer } from "./model";

// What a view shows of a streamed run.
export interface RunShown {
  result: string;
  busy: boolean;
  error: string | null;
  detected: string | null;
  target: string | null;
  cached: boolean;
}

// Applies one message of the current run; false for a kind no view reads.
export function applyRunEvent(shown: RunShown, event: RunEvent): boolean {
  switch (event.kind) {
    case "started":
      shown.detected = typeof event.detected === "string" ? event.detected : null;
      shown.target = typeof event.target === "string" ? event.target : null;
      return true;
    case "delta":
      if (typeof event.text === "string") shown.result += event.text;
      return true;
    case "done":
      shown.cached = event.cached === true;
      shown.busy = false;
      return true;
    case "error":
      shown.error = typeof event.code === "string" ? event.code : "internal";
      shown.busy = false;
      return true;
    default:
      return false;
  }
}

// Starts a run as the slot's current one; its messages land in `shown` only
// while it stays current, and its settle clears busy only then.
export function startShownRun(
  slot: RunSlot,
  shown: RunShown,
  changed: () => void,
  run: { task: string; text: string; sourceLang: string; targetLang: string },
): void {
  shown.busy = true;
  slot.start(
    run.task,
    run.text,
    run.sourceLang,
    run.targetLang,
    (event) => {
      if (applyRunEvent(shown, event)) changed();
    },
    () => {
      shown.busy = false;
      changed();
    },
  );
  changed();
}

// Copies through the native clipboard command, which marks the change as the
// program's own (else two quick copies would count as a double copy and open
// the popup), and says so for a while.
export class CopiedFlag {
  on = false;
  private readonly timer = new Timer();

  constructor(
    private readonly ms: number,
    private readonly changed: () => void,
  ) {}

  copy(text: string): void {
    if (text === "") return;
    invoke("popup_copy", { text }).then(() => {
      this.on = true;
      this.changed();
      this.timer.start(this.ms, () => this.clear());
    }, ignore);
  }

  clear(): void {
    this.timer.stop();
    if (!this.on) return;
    this.on = false;
    this.changed();
  }
}

// The language table's codes; nothing when they can't be read.
export async function loadLanguages(): Promise<string[]> {
  try {
    const codes = await invoke("list_languages");
    return Array.isArray(codes) ? codes.filter((c): c is string => typeof c === "string") : [];
  } catch {
    return [];
  }
}

// Switches the window at once and stores the choice. A failed save may still
// have put the locale in force, so the window then takes the one the native
// side holds (the previous one when even that cannot be read).
export function chooseUiLocale(code: UiLocale): void {
  const previous = uiLocale();
  setUiLocale(code);
  followSave(invoke("set_locale", { locale: code })).catch(() =>
    invoke("get_locale").then(setUiLocale, () => setUiLocale(previous)),
  );
}
