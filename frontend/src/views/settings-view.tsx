import { uiText } from "../i18n";
import type { SettingsTab } from "./translate-view";

export interface SettingsViewProps {
  tab: SettingsTab;
  onTabChange: (tab: SettingsTab) => void;
  onClose: () => void;
  onReplayOnboarding: () => void;
}

// The settings overlay of the main window. The frame opens it at a tab and
// closes it; its tabs are not built yet, so it offers only its way back.
export function SettingsView({ onClose }: SettingsViewProps) {
  return (
    <section class="settings" data-view="settings">
      <div class="settings-bar">
        <button type="button" class="btn primary" onClick={onClose}>
          {uiText("settings.done")}
        </button>
      </div>
    </section>
  );
}
