import { dragRegion } from "../drag";
import { uiText } from "../i18n";
import { Logo } from "../logo";

export function PopupView() {
  return (
    <div class="popup-card" data-view="popup">
      <header class="popup-header" {...dragRegion()}>
        <Logo size={18} />
        <span class="brand-name">{uiText("app.name")}</span>
      </header>
      <div class="popup-body" aria-live="polite" />
    </div>
  );
}
