import { render } from "preact";
import { invoke, listen, windowLabel } from "./bridge";
import { setUiLocale, uiLocaleStore } from "./i18n";
import { prefsStore, replacePrefs } from "./prefs";
import { useStore } from "./store";
import { applyTheme } from "./theme";
import type { Prefs } from "./types";
import { BubbleView } from "./views/bubble-view";
import { MainFrame } from "./views/main-frame";
import { PopupView } from "./views/popup-view";

export type ViewKind = "main" | "popup" | "bubble";

export function viewFor(label: string | undefined): ViewKind {
  return label === "popup" || label === "bubble" ? label : "main";
}

function Root({ view, onboarding }: { view: ViewKind; onboarding: boolean }) {
  // Every text follows the locale, and the views read the preferences.
  useStore(uiLocaleStore);
  useStore(prefsStore);
  if (view === "popup") return <PopupView />;
  if (view === "bubble") return <BubbleView />;
  return <MainFrame onboarding={onboarding} />;
}

// The page's start-up: the locale, the preferences and the onboarding flag
// are used only when all three arrive, so a half-read state never shows.
export async function startUp(container: Element): Promise<ViewKind> {
  const [locale, prefs, done] = await Promise.allSettled([
    invoke("get_locale"),
    invoke("get_prefs"),
    invoke("get_onboarding_done"),
  ]);
  let onboarding = false;
  if (
    locale.status === "fulfilled" &&
    prefs.status === "fulfilled" &&
    done.status === "fulfilled" &&
    typeof prefs.value === "object" &&
    prefs.value !== null
  ) {
    setUiLocale(locale.value);
    replacePrefs(prefs.value as Prefs);
    onboarding = done.value === false;
  } else {
    applyTheme("system");
  }

  try {
    await listen("locale-changed", setUiLocale);
  } catch {
    // The page keeps its locale.
  }

  const view = viewFor(windowLabel());
  if (view !== "main") document.documentElement.classList.add("popup");
  render(<Root view={view} onboarding={onboarding} />, container);
  return view;
}
