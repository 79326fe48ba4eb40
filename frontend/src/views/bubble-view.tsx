import { uiText } from "../i18n";
import { Logo } from "../logo";

export function BubbleView() {
  const label = uiText("bubble.translate");
  return (
    <button type="button" class="bubble" data-view="bubble" title={label} aria-label={label}>
      <Logo size={18} />
      <span>{label}</span>
    </button>
  );
}
