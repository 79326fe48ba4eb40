import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { invoke, isCommandModifier, isPcStyle, listen } from "../bridge";
import { WindowHeader } from "../header";
import { uiText } from "../i18n";
import { followSave } from "../settings-status";
import type { HistoryRow } from "../types";
import { HistoryView } from "./history-view";
import { ignore, Listeners } from "./model";
import { Onboarding } from "./onboarding";
import { SettingsView } from "./settings-view";
import { TranslateView, type ReopenEntry, type SettingsTab } from "./translate-view";

// The main window: the onboarding on a first start (and when replayed), else
// the translate view with the history and the settings as overlays above it.
// The translate view stays alive behind them, with its input and its run.
export function MainFrame({ onboarding }: { onboarding: boolean }) {
  const [showOnboarding, setShowOnboarding] = useState(onboarding);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [tab, setTab] = useState<SettingsTab>("general");
  const [historyOpen, setHistoryOpen] = useState(false);
  const [reopen, setReopen] = useState<ReopenEntry | null>(null);
  // Event and key handlers read the flag as it is now.
  const onboardingRef = useRef(showOnboarding);
  onboardingRef.current = showOnboarding;

  const openSettings = (next: SettingsTab) => {
    setTab(next);
    setHistoryOpen(false);
    setSettingsOpen(true);
  };
  const openHistory = () => {
    setSettingsOpen(false);
    setHistoryOpen(true);
  };

  useLayoutEffect(() => {
    const listeners = new Listeners();
    void listeners.add(
      listen("open-settings", () => {
        if (!onboardingRef.current) openSettings("general");
      }),
    );
    void listeners.add(
      listen("open-history", () => {
        if (!onboardingRef.current) openHistory();
      }),
    );
    void listeners.add(
      listen("open-translation", () => {
        setSettingsOpen(false);
        setHistoryOpen(false);
      }),
    );
    listeners.onWindow("keydown", (event) => {
      if (onboardingRef.current || !isCommandModifier(event)) return;
      if (event.key === ",") {
        event.preventDefault();
        openSettings("general");
      } else if (event.key.toLowerCase() === "y") {
        event.preventDefault();
        openHistory();
      }
    });
    return () => listeners.close();
  }, []);

  const finishOnboarding = () => {
    setShowOnboarding(false);
    followSave(invoke("set_onboarding_done", { done: true })).catch(ignore);
  };
  const replayOnboarding = () => {
    setSettingsOpen(false);
    setShowOnboarding(true);
    followSave(invoke("set_onboarding_done", { done: false })).catch(ignore);
  };
  const pick = (row: HistoryRow) => {
    setReopen(row);
    setHistoryOpen(false);
  };

  const subtitle =
    showOnboarding ? "" : settingsOpen ? uiText("settings.title") : historyOpen ? uiText("history.title") : "";

  return (
    <div class="main-frame">
      {isPcStyle() ? null : <WindowHeader subtitle={subtitle} />}
      {showOnboarding ? (
        <Onboarding onFinish={finishOnboarding} />
      ) : (
        <>
          <TranslateView
            hidden={settingsOpen || historyOpen}
            onOpenSettings={openSettings}
            onOpenHistory={openHistory}
            reopened={reopen}
            onReopened={() => setReopen(null)}
          />
          {historyOpen ? <HistoryView onClose={() => setHistoryOpen(false)} onPick={pick} /> : null}
          {settingsOpen ? (
            <SettingsView
              tab={tab}
              onTabChange={setTab}
              onClose={() => setSettingsOpen(false)}
              onReplayOnboarding={replayOnboarding}
            />
          ) : null}
        </>
      )}
    </div>
  );
}
