import type { SettingsTab } from "./translate-view";

export interface SettingsViewProps {
  tab: SettingsTab;
  onTabChange: (tab: SettingsTab) => void;
  onClose: () => void;
  onReplayOnboarding: () => void;
}

// The settings overlay of the main window. The frame opens it at a tab and
// closes it; its contents are not built yet.
export function SettingsView(_props: SettingsViewProps) {
  return <section class="settings" data-view="settings" />;
}
