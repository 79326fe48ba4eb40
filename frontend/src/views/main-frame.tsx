import { isPcStyle } from "../bridge";
import { WindowHeader } from "../header";

// The main window: the onboarding on a first start, else the translate view
// with the history and the settings as overlays above it.
export function MainFrame({ onboarding }: { onboarding: boolean }) {
  return (
    <div class="main-frame">
      {isPcStyle() ? null : <WindowHeader />}
      {onboarding ? (
        <section class="onboarding" data-view="onboarding" />
      ) : (
        <>
          <section class="translator" data-view="translate" />
          <section class="history" data-view="history" hidden />
          <section class="settings" data-view="settings" hidden />
        </>
      )}
    </div>
  );
}
