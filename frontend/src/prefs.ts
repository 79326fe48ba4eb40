import { invoke } from "./bridge";
import { followSave } from "./settings-status";
import { Store } from "./store";
import { applyTheme } from "./theme";
import type { Prefs } from "./types";

export function defaultPrefs(): Prefs {
  return {
    source_lang: "auto",
    target_lang: "vi",
    font_size: 16,
    theme: "system",
    double_copy: true,
    ocr_copy: true,
    speech_rate: 100,
    save_history: true,
    recent_targets: [],
    bubble: true,
    bubble_delay: 150,
    bubble_style: "text",
    bubble_excluded: [],
  };
}

export const prefsStore = new Store<Prefs>(defaultPrefs());

let saveSequence = 0;

export function replacePrefs(prefs: Prefs): void {
  prefsStore.set(prefs);
  applyTheme(prefs.theme);
}

// Merges the patch, shows it at once and stores it natively. Only the reply
// to the latest save may replace the store: an earlier reply would bring back
// an older record. A failed save keeps the merged record.
export async function updatePrefs(patch: Partial<Prefs>): Promise<void> {
  const next = { ...prefsStore.get(), ...patch };
  prefsStore.set(next);
  applyTheme(next.theme);
  const sequence = ++saveSequence;
  try {
    const stored = await followSave(invoke("set_prefs", { prefs: next }));
    if (sequence === saveSequence && typeof stored === "object" && stored !== null) prefsStore.set(stored);
  } catch {
    // Silent: the merged record stays.
  }
}

export function resetPrefsForTests(): void {
  prefsStore.set(defaultPrefs());
  saveSequence = 0;
}
