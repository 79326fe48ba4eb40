import { useLayoutEffect, useMemo, useRef } from "preact/hooks";
import { aiSummaryStore, loadAiSummary, providerName } from "../ai";
import { invoke, listen, onFocusChanged } from "../bridge";
import { errorText } from "../errors";
import { uiLocale, uiText } from "../i18n";
import { Icon, type IconName } from "../icons";
import { languageName, sortLanguages } from "../lang";
import { prefsStore, updatePrefs } from "../prefs";
import { RunSlot } from "../runs";
import { useStore } from "../store";
import { TASKS, type HistoryRow, type Prefs, type Task } from "../types";
import { INPUT_MAX, cutText } from "./limit";
import { CopiedFlag, loadLanguages, startShownRun, type RunShown } from "./common";
import { ignore, Listeners, useModel, ViewModel } from "./model";
import { CopyButton, Stacked, StreamedText, TwoLabels } from "./parts";

export type SettingsTab = "general" | "ai" | "about";

// A history row handed over for reopening; the view reads these fields.
export type ReopenEntry = Pick<HistoryRow, "task" | "input" | "output" | "source" | "target">;

const COPIED_MS = 1500;

function speechService(): SpeechSynthesis | undefined {
  return typeof window !== "undefined" &&
    typeof window.speechSynthesis === "object" &&
    typeof window.SpeechSynthesisUtterance === "function"
    ? window.speechSynthesis
    : undefined;
}

function isTask(value: unknown): value is Task {
  return typeof value === "string" && (TASKS as readonly string[]).includes(value);
}

// The next 00:00 UTC, as a local time of day in the interface locale.
export function quotaResetTime(now = Date.now()): string {
  const d = new Date(now);
  const next = Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate() + 1);
  return new Intl.DateTimeFormat(uiLocale(), { hour: "numeric", minute: "2-digit" }).format(next);
}

export class TranslateModel extends ViewModel implements RunShown {
  languages: string[] = [];
  task: Task = "translate";
  input = "";
  result = "";
  busy = false;
  error: string | null = null;
  detected: string | null = null;
  target: string | null = null;
  cached = false;
  readonly copied = new CopiedFlag(COPIED_MS, () => this.changed());
  speaking = false;
  readonly speech = speechService();

  focusInput: () => void = ignore;
  private readonly slot = new RunSlot();
  private readonly listeners = new Listeners();
  private utterance: SpeechSynthesisUtterance | null = null;

  override mount(): void {
    void loadLanguages().then((codes) => {
      this.languages = codes;
      this.changed();
    });
    void loadAiSummary();
    this.warmUp();
    this.focusInput();
    void this.listeners.add(
      onFocusChanged((focused) => {
        if (!focused) return;
        this.warmUp();
        this.focusInput();
      }),
    );
    const opening = this.listeners.add(
      listen("open-translation", (payload) => {
        invoke("take_pending_link_text").catch(ignore);
        if (typeof payload === "string") this.open(payload);
      }),
    );
    // Once the listener is in place, pick up a text a deep link left before
    // this view existed; a later link arrives as the event.
    void opening.then(() =>
      invoke("take_pending_link_text").then((text) => {
        if (typeof text === "string" && text !== "") this.open(text);
      }, ignore),
    );
  }

  override unmount(): void {
    this.listeners.close();
    this.copied.clear();
    this.speech?.cancel();
    this.utterance = null;
    this.speaking = false;
  }

  private warmUp(): void {
    invoke("warm_up").catch(ignore);
  }

  setInput(text: string): void {
    this.input = cutText(text);
    this.changed();
  }

  open(text: string): void {
    this.task = "translate";
    this.input = cutText(text);
    this.run();
    this.changed();
  }

  run(): void {
    const text = this.input.trim();
    if (text === "") return;
    this.slot.cancel();
    this.stopSpeaking();
    this.result = "";
    this.error = null;
    this.cached = false;
    const prefs = prefsStore.get();
    startShownRun(this.slot, this, () => this.changed(), {
      task: this.task,
      text,
      sourceLang: prefs.source_lang,
      targetLang: prefs.target_lang,
    });
  }

  stop(): void {
    this.slot.cancel();
    this.busy = false;
    this.changed();
  }

  selectTask(task: Task): void {
    if (task === this.task) return;
    this.task = task;
    if (this.input.trim() !== "") this.run();
    this.changed();
  }

  // Arrow keys on a task tab move through the tasks, wrapping around.
  onTaskKey(event: KeyboardEvent): void {
    const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = TASKS[(TASKS.indexOf(this.task) + step + TASKS.length) % TASKS.length];
    this.selectTask(next);
    document.getElementById("task-" + next)?.focus();
  }

  onInputKey(event: KeyboardEvent): void {
    if (event.key === "Enter" && !event.shiftKey && !event.isComposing && event.keyCode !== 229) {
      event.preventDefault();
      this.run();
    } else if (event.key === "Escape" && this.busy) {
      event.preventDefault();
      this.stop();
    }
  }

  clear(): void {
    this.stop();
    this.stopSpeaking();
    this.input = "";
    this.result = "";
    this.error = null;
    this.cached = false;
    this.detected = null;
    this.target = null;
    this.changed();
    this.focusInput();
  }

  swap(): void {
    const prefs = prefsStore.get();
    const nextTarget = prefs.source_lang === "auto" ? this.detected : prefs.source_lang;
    if (!nextTarget) return;
    void updatePrefs({ source_lang: this.target ?? prefs.target_lang, target_lang: nextTarget });
    if (this.task === "translate" && this.result !== "" && !this.busy && this.error === null) {
      this.input = cutText(this.result);
      this.run();
    }
    this.changed();
  }

  reopen(entry: ReopenEntry): void {
    this.stop();
    this.stopSpeaking();
    this.task = isTask(entry.task) ? entry.task : "translate";
    this.input = cutText(String(entry.input ?? ""));
    this.result = String(entry.output ?? "");
    this.detected = entry.source ? entry.source : null;
    this.target = entry.target ? entry.target : null;
    this.error = null;
    this.cached = false;
    // The pickers show the row's languages. A row's source is the language
    // it was read as; one read with "auto" keeps "auto" (the picker names the
    // detected language), but a source picked since, say by a swap, would
    // show the row as translated from another language.
    const prefs = prefsStore.get();
    const restore: Partial<Prefs> = {};
    if (entry.target && entry.target !== prefs.target_lang) restore.target_lang = entry.target;
    if (prefs.source_lang !== "auto" && (entry.source || "auto") !== prefs.source_lang) {
      restore.source_lang = entry.source || "auto";
    }
    if (Object.keys(restore).length > 0) void updatePrefs(restore);
    this.changed();
    this.focusInput();
  }

  speak(): void {
    const speech = this.speech;
    if (!speech || this.result === "") return;
    if (this.speaking) {
      this.stopSpeaking();
      this.changed();
      return;
    }
    const prefs = prefsStore.get();
    const utterance = new SpeechSynthesisUtterance(this.result);
    utterance.lang = this.target ?? prefs.target_lang;
    utterance.rate = (typeof prefs.speech_rate === "number" ? prefs.speech_rate : 100) / 100;
    const ended = () => {
      if (this.utterance !== utterance) return;
      this.utterance = null;
      this.speaking = false;
      this.changed();
    };
    utterance.onend = ended;
    utterance.onerror = ended;
    this.utterance = utterance;
    this.speaking = true;
    speech.speak(utterance);
    this.changed();
  }

  stopSpeaking(): void {
    if (this.speech && this.speaking) this.speech.cancel();
    this.utterance = null;
    this.speaking = false;
  }

  statusLine(): string {
    if (this.busy) return uiText(this.task === "translate" ? "action.translating" : "action.working");
    if (this.error !== null) return "";
    if (this.detected && this.target && this.target !== prefsStore.get().target_lang) {
      return uiText("result.redirected", { from: languageName(this.detected), to: languageName(this.target) });
    }
    return this.cached ? uiText("result.cached") : "";
  }

  recentTargets(): string[] {
    const known = new Set(this.languages);
    const recent = prefsStore.get().recent_targets ?? [];
    const kept = recent.filter((code) => known.has(code));
    return kept.length >= 2 ? kept : [];
  }
}

const ERROR_ICONS: Record<string, IconName> = { network: "offline", invalid_api_key: "key", rate_limited: "clock" };

function ToolButton({ icon, label, onClick }: { icon: IconName; label: string; onClick: () => void }) {
  return (
    <button type="button" class="btn icon ghost" title={label} aria-label={label} onClick={onClick}>
      <Icon name={icon} />
    </button>
  );
}

function LanguageOptions({ codes }: { codes: string[] }) {
  return (
    <>
      {codes.map((code) => (
        <option key={code} value={code}>
          {languageName(code)}
        </option>
      ))}
    </>
  );
}

function ResultBody({
  m,
  onOpenSettings,
}: {
  m: TranslateModel;
  onOpenSettings: (tab: SettingsTab) => void;
}) {
  if (m.error === "quota_exceeded") {
    return (
      <div class="notice">
        <Icon name="clock" size={20} />
        <div class="notice-title">{uiText("error.quotaTitle")}</div>
        <div class="notice-hint muted">{uiText("error.quotaReset", { time: quotaResetTime() })}</div>
        <button type="button" class="btn primary" onClick={() => onOpenSettings("ai")}>
          <Icon name="key" size={14} />
          {uiText("error.useOwnKey")}
        </button>
      </div>
    );
  }
  if (m.error !== null) {
    const ownKey = m.error === "invalid_api_key";
    return (
      <div class="notice">
        <Icon name={ERROR_ICONS[m.error] ?? "alert"} size={20} />
        <div class="notice-title">{errorText(m.error)}</div>
        {ownKey ? (
          <button type="button" class="btn" onClick={() => onOpenSettings("ai")}>
            <Icon name="key" size={14} />
            {uiText("settings.openAi")}
          </button>
        ) : (
          <button type="button" class="btn" onClick={() => m.run()}>
            <Icon name="retry" size={14} />
            {uiText("action.retry")}
          </button>
        )}
      </div>
    );
  }
  if (m.result !== "" || m.busy) return <StreamedText text={m.result} busy={m.busy} />;
  return <div class="output placeholder">{uiText(m.task === "translate" ? "result.empty" : "result.emptyOther")}</div>;
}

export interface TranslateViewProps {
  hidden?: boolean;
  onOpenSettings: (tab: SettingsTab) => void;
  onOpenHistory: () => void;
  reopened: ReopenEntry | null;
  onReopened: () => void;
}

export function TranslateView({ hidden, onOpenSettings, onOpenHistory, reopened, onReopened }: TranslateViewProps) {
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const m = useModel(() => new TranslateModel());
  m.focusInput = () => inputRef.current?.focus();
  const prefs = useStore(prefsStore);
  const ai = useStore(aiSummaryStore);

  useLayoutEffect(() => {
    if (!reopened) return;
    m.reopen(reopened);
    onReopened();
  }, [reopened]);

  // Sorted once per table and locale, not again on every streamed piece.
  const locale = uiLocale();
  const sorted = useMemo(() => sortLanguages(m.languages), [m.languages, locale]);
  const recent = m.recentTargets();
  const autoLabel = m.detected ? uiText("lang.autoDetected", { lang: languageName(m.detected) }) : uiText("lang.auto");
  const personal = ai.mode === "personal";
  const hasInput = m.input !== "";
  const blank = m.input.trim() === "";
  const status = m.statusLine();
  const runLabels: Array<readonly [string, string]> = [
    ...TASKS.map((t) => [t, uiText("task." + t)] as const),
    ["stop", uiText("action.stop")],
  ];

  return (
    <section
      class="translator"
      data-view="translate"
      hidden={hidden}
      style={{ "--text-size": `${prefs.font_size}px` }}
    >
      <div class="toolbar">
        <label class="select lang-select">
          <select
            aria-label={uiText("lang.source")}
            value={prefs.source_lang}
            onChange={(e) => void updatePrefs({ source_lang: e.currentTarget.value })}
          >
            <option value="auto">{autoLabel}</option>
            <LanguageOptions codes={sorted} />
          </select>
          <Icon name="chevronDown" size={14} />
        </label>
        <ToolButton icon="swap" label={uiText("lang.swap")} onClick={() => m.swap()} />
        <label class="select lang-select">
          <select
            aria-label={uiText("lang.target")}
            value={prefs.target_lang}
            onChange={(e) => void updatePrefs({ target_lang: e.currentTarget.value })}
          >
            {recent.length > 0 ? (
              <>
                <optgroup label={uiText("lang.recent")}>
                  <LanguageOptions codes={recent} />
                </optgroup>
                <optgroup label={uiText("lang.all")}>
                  <LanguageOptions codes={sorted} />
                </optgroup>
              </>
            ) : (
              <LanguageOptions codes={sorted} />
            )}
          </select>
          <Icon name="chevronDown" size={14} />
        </label>
        <span class="toolbar-gap" />
        <ToolButton icon="clock" label={uiText("history.title")} onClick={onOpenHistory} />
        <ToolButton icon="settings" label={uiText("settings.title")} onClick={() => onOpenSettings("general")} />
      </div>

      <div class="source-panel panel">
        <textarea
          ref={inputRef}
          class="source-text"
          dir="auto"
          spellcheck={false}
          maxLength={INPUT_MAX}
          placeholder={uiText("input.placeholder")}
          aria-label={uiText("input.label")}
          value={m.input}
          onInput={(e) => m.setInput(e.currentTarget.value)}
          onKeyDown={(e) => m.onInputKey(e)}
        />
        <button
          type="button"
          class={hasInput ? "clear visible" : "clear"}
          tabIndex={hasInput ? 0 : -1}
          title={uiText("input.clear")}
          aria-label={uiText("input.clear")}
          onClick={() => m.clear()}
        >
          <Icon name="close" size={14} />
        </button>
        <div class="source-bar">
          <span class="count muted num">{uiText("input.count", { count: m.input.length, max: INPUT_MAX })}</span>
          <button
            type="button"
            class="btn primary run"
            disabled={!m.busy && blank}
            onClick={() => (m.busy ? m.stop() : m.run())}
          >
            <Icon name={m.busy ? "stop" : "enter"} size={14} />
            <Stacked labels={runLabels} shown={m.busy ? "stop" : m.task} />
          </button>
        </div>
      </div>

      <section class={m.busy ? "result-panel panel busy" : "result-panel panel"} aria-label={uiText("result.label")}>
        <div class="tabs" role="tablist" aria-label={uiText("task.label")}>
          {TASKS.map((t) => (
            <button
              type="button"
              key={t}
              id={"task-" + t}
              role="tab"
              class="tab"
              aria-selected={t === m.task ? "true" : "false"}
              tabIndex={t === m.task ? 0 : -1}
              onClick={() => m.selectTask(t)}
              onKeyDown={(e) => m.onTaskKey(e)}
            >
              {uiText("task." + t)}
            </button>
          ))}
        </div>
        <div class="result-body" aria-live="polite" aria-busy={m.busy ? "true" : "false"}>
          <ResultBody m={m} onOpenSettings={onOpenSettings} />
        </div>
        <div class="result-bar">
          <button type="button" class="badge" onClick={() => onOpenSettings("ai")}>
            <Icon name={personal ? "key" : "cloud"} size={13} />
            {personal ? uiText("result.ownKey", { provider: providerName(ai.provider) }) : uiText("result.cloud")}
          </button>
          <span class="status muted" title={status || undefined}>
            {status}
          </span>
          <button
            type="button"
            class="btn ghost speak"
            disabled={m.result === "" || m.busy || !m.speech}
            onClick={() => m.speak()}
          >
            <Icon name={m.speaking ? "stop" : "speaker"} size={14} />
            <TwoLabels off={uiText("result.speak")} on={uiText("result.stopSpeak")} isOn={m.speaking} />
          </button>
          <CopyButton shown={m} copied={m.copied} extra="ghost" />
        </div>
      </section>
    </section>
  );
}
