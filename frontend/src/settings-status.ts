import { invoke } from "./bridge";
import { Store } from "./store";
import type { SettingsStatus } from "./types";

// Set while changes to the settings do not reach settings.json.
export const settingsNotSaved = new Store<SettingsStatus | null>(null);

export function loadSettingsStatus(): void {
  invoke("settings_status").then(
    (status) => settingsNotSaved.set(status && status.saved === false ? status : null),
    () => settingsNotSaved.set(null),
  );
}

// Follows one save of the settings: after a failure, or a success while the
// notice shows, the native side is asked again.
export function followSave<T>(save: Promise<T>): Promise<T> {
  save.then(
    () => {
      if (settingsNotSaved.get() !== null) loadSettingsStatus();
    },
    () => loadSettingsStatus(),
  );
  return save;
}
