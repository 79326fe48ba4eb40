import { dragRegion } from "./drag";
import { uiText } from "./i18n";
import { Logo } from "./logo";

export function WindowHeader({ subtitle }: { subtitle?: string }) {
  return (
    <header class="window-header" {...dragRegion()}>
      <div class="brand">
        <Logo size={22} glow />
        <span class="brand-name">{uiText("app.name")}</span>
        {subtitle ? <span class="brand-sub">· {subtitle}</span> : null}
      </div>
    </header>
  );
}
