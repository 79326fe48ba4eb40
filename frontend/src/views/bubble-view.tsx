import { invoke, listen } from "../bridge";
import { uiText } from "../i18n";
import { Logo } from "../logo";
import { prefsStore } from "../prefs";
import { ignore, Listeners, useModel, ViewModel } from "./model";

// The style the native side draws the bubble with. Start-up's preferences
// give the first one; every "bubble-show" after that says which.
export class BubbleModel extends ViewModel {
  style: unknown = prefsStore.get().bubble_style;
  private readonly listeners = new Listeners();

  override mount(): void {
    void this.listeners.add(
      listen("bubble-show", (payload) => {
        this.style = typeof payload === "object" && payload !== null ? (payload as { style?: unknown }).style : null;
        this.changed();
      }),
    );
  }

  override unmount(): void {
    this.listeners.close();
  }

  translate(): void {
    invoke("bubble_translate").then(ignore, ignore);
  }
}

export function BubbleView() {
  const m = useModel(() => new BubbleModel());
  const label = uiText("bubble.translate");
  return (
    <div class="bubble-frame" data-view="bubble">
      <button
        type="button"
        class={m.style === "icon" ? "bubble icon-only" : "bubble"}
        title={label}
        aria-label={label}
        onClick={() => m.translate()}
      >
        <Logo size={18} />
        {m.style === "text" && <span>{label}</span>}
      </button>
    </div>
  );
}
