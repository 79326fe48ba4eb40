import type { ComponentChildren } from "preact";
import { aiSummaryStore, loadAiSummary } from "../ai";
import { invoke, isCommandModifier, listen } from "../bridge";
import { dragRegion } from "../drag";
import { errorText } from "../errors";
import { uiText } from "../i18n";
import { Icon } from "../icons";
import { languageName } from "../lang";
import { Logo } from "../logo";
import { prefsStore, replacePrefs } from "../prefs";
import { RunSlot } from "../runs";
import { useStore } from "../store";
import type { PopupPayload, Prefs } from "../types";
import { CopiedFlag, startShownRun, type RunShown } from "./common";
import { ignore, Listeners, Timer, useModel, ViewModel } from "./model";
import { CopyButton, StreamedText, TwoLabels } from "./parts";

const COPIED_MS = 1400;
const REPLACE_FAILED_MS = 3500;

const CAPTURE_FAILURES: Record<string, [string, string]> = {
  no_selection: ["popup.noSelection", "popup.noSelectionHint"],
  empty_clipboard: ["popup.emptyClipboard", "popup.emptyClipboardHint"],
  no_text: ["popup.noText", "popup.noTextHint"],
  ocr_failed: ["popup.ocrFailed", "popup.ocrFailedHint"],
};

function asPayload(value: unknown): PopupPayload | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return {
    origin: v.origin as PopupPayload["origin"],
    text: typeof v.text === "string" ? v.text : null,
    error: typeof v.error === "string" ? v.error : null,
  };
}

export class PopupModel extends ViewModel implements RunShown {
  payload: PopupPayload | null = null;
  result = "";
  busy = false;
  error: string | null = null;
  detected: string | null = null;
  target: string | null = null;
  pinned = false;
  cached = false;
  readonly copied = new CopiedFlag(COPIED_MS, () => this.changed());
  replaceFailed = false;

  private shownOnce = false;
  private replacing = false;
  private showNumber = 0;
  private readonly slot = new RunSlot();
  private readonly listeners = new Listeners();
  private readonly failedTimer = new Timer();

  override mount(): void {
    this.listeners.onWindow("keydown", (event) => this.onKey(event));
    const showing = this.listeners.add(
      listen("popup-show", (payload) => {
        const p = asPayload(payload);
        if (p) void this.show(p);
      }),
    );
    void this.listeners.add(
      listen("popup-hidden", () => {
        this.cancelRun();
        if (!this.replacing) this.reset();
        this.changed();
      }),
    );
    // A popup opened before this page had loaded waits natively.
    void showing.then(() =>
      invoke("popup_take_pending").then((payload) => {
        const p = asPayload(payload);
        if (p && !this.shownOnce) void this.show(p);
      }, ignore),
    );
  }

  override unmount(): void {
    this.listeners.close();
    this.copied.clear();
    this.failedTimer.stop();
  }

  async show(payload: PopupPayload): Promise<void> {
    // Two shows can overlap while the preferences are read: only the latest
    // goes on, so an older capture never replaces a newer one.
    const n = ++this.showNumber;
    this.shownOnce = true;
    this.cancelRun();
    // The mode may have changed in the main window; an error text names
    // where the request went. Not awaited: the popup shows at once.
    void loadAiSummary();
    try {
      const prefs = await invoke("get_prefs");
      if (n !== this.showNumber) return;
      if (typeof prefs === "object" && prefs !== null) replacePrefs(prefs as Prefs);
    } catch {
      if (n !== this.showNumber) return;
    }
    this.reset();
    this.payload = payload;
    await this.rendered();
    if (n !== this.showNumber) return;
    await invoke("popup_present").catch(ignore);
    if (n !== this.showNumber) return;
    if (payload.text) this.run(payload.text);
  }

  private run(text: string): void {
    // Untrimmed, and always from a detected language.
    startShownRun(this.slot, this, () => this.changed(), {
      task: "translate",
      text,
      sourceLang: "auto",
      targetLang: prefsStore.get().target_lang,
    });
  }

  // A finished run is left alone.
  private cancelRun(): void {
    this.slot.cancel(this.busy);
    this.busy = false;
  }

  private reset(): void {
    this.payload = null;
    this.result = "";
    this.error = null;
    this.detected = null;
    this.target = null;
    this.cached = false;
    this.pinned = false;
    this.copied.clear();
    this.replaceFailed = false;
    this.failedTimer.stop();
    this.changed();
  }

  close(): void {
    this.cancelRun();
    this.changed();
    invoke("popup_hide").catch(ignore);
  }

  togglePin(): void {
    this.pinned = !this.pinned;
    invoke("popup_set_pinned", { pinned: this.pinned }).catch(ignore);
    this.changed();
  }

  canReplace(): boolean {
    return this.payload?.origin === "selection" && this.result !== "" && !this.busy && this.error === null;
  }

  async replace(): Promise<void> {
    if (!this.canReplace() || this.replacing) return;
    this.replacing = true;
    try {
      await invoke("popup_replace", { text: this.result });
      this.replacing = false;
      this.reset();
    } catch {
      this.replacing = false;
      this.replaceFailed = true;
      this.changed();
      await invoke("popup_present").catch(ignore);
      this.failedTimer.start(REPLACE_FAILED_MS, () => {
        this.replaceFailed = false;
        this.changed();
      });
    }
  }

  expand(): void {
    const text = this.payload?.text;
    if (text) invoke("popup_expand", { text }).catch(ignore);
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key === "Escape") {
      event.preventDefault();
      this.close();
    } else if (isCommandModifier(event) && event.key.toLowerCase() === "c") {
      // A selection in the page is copied as the browser does it.
      if ((window.getSelection()?.toString() ?? "") !== "") return;
      event.preventDefault();
      if (this.error === null) this.copied.copy(this.result);
    }
  }
}

function Notice({ title, hint, children }: { title: string; hint: string; children?: ComponentChildren }) {
  return (
    <div class="notice">
      <div class="notice-title">{title}</div>
      <div class="notice-hint muted">{hint}</div>
      {children}
    </div>
  );
}

function PopupBody({ m }: { m: PopupModel }) {
  const error = m.payload?.error;
  if (error === "no_permission") {
    return (
      <Notice title={uiText("popup.noPermission")} hint={uiText("popup.noPermissionHint")}>
        <button
          type="button"
          class="btn primary"
          onClick={() => void invoke("request_permission", { permission: "accessibility" }).catch(ignore)}
        >
          {uiText("onb.grant")}
        </button>
      </Notice>
    );
  }
  if (error) {
    const [title, hint] = CAPTURE_FAILURES[error] ?? CAPTURE_FAILURES.no_selection;
    return <Notice title={uiText(title)} hint={uiText(hint)} />;
  }
  if (m.error !== null) return <div class="notice-title run-error">{errorText(m.error)}</div>;
  return <StreamedText text={m.result} busy={m.busy} />;
}

export function PopupView() {
  const m = useModel(() => new PopupModel());
  const prefs = useStore(prefsStore);
  useStore(aiSummaryStore);
  const payload = m.payload;
  const hasText = !!payload?.text;

  return (
    <div class={m.busy ? "popup-card busy" : "popup-card"} data-view="popup">
      <header class="popup-header" {...dragRegion()}>
        <Logo size={18} />
        <span class="brand-name">{uiText("app.name")}</span>
        <span class="spacer" />
        <button
          type="button"
          class={m.pinned ? "chip pin pinned" : "chip pin"}
          aria-pressed={m.pinned ? "true" : "false"}
          onClick={() => m.togglePin()}
        >
          <Icon name="pin" size={13} />
          <TwoLabels off={uiText("popup.pin")} on={uiText("popup.pinned")} isOn={m.pinned} />
        </button>
        <button
          type="button"
          class="btn icon ghost close"
          title={uiText("popup.close")}
          aria-label={uiText("popup.close")}
          onClick={() => m.close()}
        >
          <Icon name="close" size={13} />
        </button>
      </header>
      {hasText ? (
        <div class="popup-langs">
          <span>{m.detected ? languageName(m.detected) : uiText("lang.auto")}</span>
          <Icon name="arrowRight" size={12} />
          <span>{languageName(m.target ?? prefs.target_lang)}</span>
          {payload?.origin === "screen" && prefs.ocr_copy ? (
            <span class="ocr-copied">
              <Icon name="check" size={12} />
              {uiText("popup.copiedOcr")}
            </span>
          ) : null}
        </div>
      ) : null}
      <div class="popup-body" aria-live="polite">
        <PopupBody m={m} />
      </div>
      <footer class="popup-footer">
        <CopyButton shown={m} copied={m.copied} />
        <button type="button" class="btn primary replace" disabled={!m.canReplace()} onClick={() => void m.replace()}>
          <Icon name="swap" size={14} />
          {uiText("popup.replace")}
        </button>
        <button type="button" class="btn expand" disabled={!hasText} onClick={() => m.expand()}>
          <Icon name="expand" size={14} />
          {uiText("popup.expand")}
        </button>
        {m.replaceFailed ? <div class="replace-failed">{uiText("popup.replaceFailed")}</div> : null}
      </footer>
    </div>
  );
}
