import { useLayoutEffect } from "preact/hooks";
import { uiText } from "../i18n";
import { Icon, type IconName } from "../icons";
import { settingsNotSaved } from "../settings-status";
import { useStore } from "../store";
import { useModel } from "./model";
import { AboutTab } from "./settings-about";
import { AiTab } from "./settings-ai";
import { GeneralTab } from "./settings-general";
import { SettingsModel } from "./settings-model";
import type { SettingsTab } from "./translate-view";

const TABS: ReadonlyArray<{ id: SettingsTab; icon: IconName; label: string }> = [
  { id: "general", icon: "settings", label: "settings.tabGeneral" },
  { id: "ai", icon: "sparkles", label: "settings.tabAi" },
  { id: "about", icon: "info", label: "settings.tabAbout" },
];

export interface SettingsViewProps {
  tab: SettingsTab;
  onTabChange: (tab: SettingsTab) => void;
  onClose: () => void;
  onReplayOnboarding: () => void;
}

// The settings overlay of the main window. Every change is stored at once;
// closing drops the view's state, so a typed key never outlives it.
export function SettingsView({ tab, onTabChange, onClose, onReplayOnboarding }: SettingsViewProps) {
  const m = useModel(() => new SettingsModel());
  m.onClose = onClose;
  useLayoutEffect(() => m.showTab(tab), [m, tab]);
  const notSaved = useStore(settingsNotSaved);
  return (
    <section class="settings" data-view="settings" data-tab={tab}>
      <div class="settings-bar">
        <div class="seg settings-tabs" role="tablist" aria-label={uiText("settings.title")}>
          {TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={t.id === tab ? "true" : "false"}
              onClick={() => onTabChange(t.id)}
            >
              <Icon name={t.icon} size={15} />
              <span>{uiText(t.label)}</span>
            </button>
          ))}
        </div>
        <button type="button" class="btn primary done" onClick={onClose}>
          {uiText("settings.done")}
        </button>
      </div>
      {notSaved ? (
        <div class="settings-not-saved" role="alert">
          <Icon name="info" size={14} />
          <span class="reason">{uiText("settings.notSaved." + (notSaved.reason ?? "not_written"))}</span>
          {notSaved.detail ? <span class="detail">{notSaved.detail}</span> : null}
        </div>
      ) : null}
      <div class="settings-body" role="tabpanel" aria-label={uiText(TABS.find((t) => t.id === tab)!.label)}>
        {tab === "ai" ? (
          <AiTab m={m} />
        ) : tab === "about" ? (
          <AboutTab m={m} onReplayOnboarding={onReplayOnboarding} />
        ) : (
          <GeneralTab m={m} />
        )}
      </div>
    </section>
  );
}
