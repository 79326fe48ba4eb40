import { Fragment, type ComponentChildren } from "preact";
import { invoke, isPcStyle } from "../bridge";
import { uiLocale, uiLocales, uiText } from "../i18n";
import { Icon, type IconName } from "../icons";
import { languageName, languageNameIn, sortLanguages } from "../lang";
import { Logo } from "../logo";
import { prefsStore, updatePrefs } from "../prefs";
import { RunSlot } from "../runs";
import { useStore } from "../store";
import type { Permissions } from "../types";
import { chooseUiLocale, loadLanguages } from "./common";
import { ignore, useModel, ViewModel } from "./model";
import { KeyCaps, StreamedText } from "./parts";

const STEPS = [1, 2, 3, 4] as const;
const POLL_MS = 1500;

const GREETINGS: Record<string, string> = { vi: "Xin chào", en: "Hello" };

// The table has two Chinese codes and no plain "zh"; the simplified one sits
// on the grid and the traditional one stays in the list.
export const TARGET_GRID = ["vi", "en", "zh-Hans", "ja", "ko", "fr", "de", "es"] as const;

const PERMISSIONS: ReadonlyArray<{ id: keyof Permissions; icon: IconName; title: string; desc: string }> = [
  { id: "accessibility", icon: "hand", title: "onb.permAccessibility", desc: "onb.permAccessibilityDesc" },
  { id: "screen_recording", icon: "screen", title: "onb.permScreen", desc: "onb.permScreenDesc" },
];

const KEYS: ReadonlyArray<{ caps: string[]; text: string }> = [
  { caps: ["↵"], text: "onb.kbTranslate" },
  { caps: ["esc"], text: "onb.kbStop" },
  { caps: ["⌘", ","], text: "onb.kbSettings" },
  { caps: ["⇧", "⌘", "1"], text: "onb.kbSelection" },
  { caps: ["⌘", "C", "C"], text: "onb.kbDoubleCopy" },
  { caps: ["⇧", "⌘", "2"], text: "onb.kbScreen" },
];

export class OnboardingModel extends ViewModel {
  step = 1;
  languages: string[] = [];
  permissions: Permissions | null = null;
  result = "";
  busy = false;
  error = false;

  onFinish: () => void = ignore;
  private readonly slot = new RunSlot();
  private poll: ReturnType<typeof setInterval> | undefined;

  override mount(): void {
    void loadLanguages().then((codes) => {
      this.languages = codes;
      this.changed();
    });
  }

  override unmount(): void {
    this.stopPolling();
  }

  // The steps this desktop shows: on PC systems there is nothing to grant,
  // so the permission step is neither shown nor counted.
  steps(): readonly number[] {
    return isPcStyle() ? STEPS.filter((n) => n !== 3) : STEPS;
  }

  // The current step's place among the shown ones, from 1.
  shownNumber(step = this.step): number {
    return this.steps().indexOf(step) + 1;
  }

  stepOf(step = this.step): string {
    return uiText("onb.stepOf", { n: this.shownNumber(step), total: this.steps().length });
  }

  // The permission step is passed over in both directions where it isn't
  // shown.
  goTo(s: number): void {
    if (isPcStyle() && s === 3) s = this.step < 3 ? 4 : 2;
    this.step = Math.min(4, Math.max(1, s));
    if (this.step === 3) this.startPolling();
    else this.stopPolling();
    this.changed();
  }

  private startPolling(): void {
    if (this.poll !== undefined) return;
    const ask = () =>
      invoke("get_permissions").then((p) => {
        if (typeof p === "object" && p !== null) {
          this.permissions = p;
          this.changed();
        }
      }, ignore);
    void ask();
    this.poll = setInterval(() => void ask(), POLL_MS);
  }

  private stopPolling(): void {
    if (this.poll !== undefined) clearInterval(this.poll);
    this.poll = undefined;
  }

  target(): string {
    return prefsStore.get().target_lang;
  }

  chooseTarget(code: string): void {
    void updatePrefs({ target_lang: code });
    this.resetTry();
  }

  sample(): string {
    return uiText(this.target() === "en" ? "onb.sampleForEnglish" : "onb.sample");
  }

  resetTry(): void {
    this.slot.cancel(this.busy);
    this.busy = false;
    this.result = "";
    this.error = false;
    this.changed();
  }

  runTry(): void {
    this.resetTry();
    this.busy = true;
    this.slot.start(
      "translate",
      this.sample(),
      "auto",
      this.target(),
      (event) => {
        if (event.kind === "delta" && typeof event.text === "string") this.result += event.text;
        else if (event.kind === "error") this.error = true;
        else return;
        this.changed();
      },
      () => {
        this.busy = false;
        this.changed();
      },
    );
    this.changed();
  }

  finish(): void {
    this.resetTry();
    this.onFinish();
  }
}

function StepBar({ m }: { m: OnboardingModel }) {
  return (
    <nav class="steps" aria-label={m.stepOf()}>
      {m.steps().map((n, i) => (
        <Fragment key={n}>
          {i > 0 ? <span class={n <= m.step ? "step-line done" : "step-line"} /> : null}
          <button
            type="button"
            class={n === m.step ? "step current" : n < m.step ? "step done" : "step"}
            aria-current={n === m.step ? "step" : undefined}
            disabled={n > m.step}
            onClick={() => m.goTo(n)}
          >
            <span class="step-dot num">{n < m.step ? <Icon name="check" size={11} stroke={2.4} /> : i + 1}</span>
            <span class="step-label">{uiText("onb.step" + n)}</span>
          </button>
        </Fragment>
      ))}
    </nav>
  );
}

function Tile({
  selected,
  onChoose,
  children,
}: {
  selected: boolean;
  onChoose: () => void;
  children: ComponentChildren;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected ? "true" : "false"}
      class={selected ? "tile selected" : "tile"}
      onClick={onChoose}
    >
      {children}
      <span class="tile-check">
        <Icon name="check" size={12} stroke={2.4} />
      </span>
    </button>
  );
}

function StepInterface() {
  const current = uiLocale();
  return (
    <div class="onb-step">
      <Logo size={64} glow />
      <h1>{uiText("onb.welcome")}</h1>
      <p class="muted">{uiText("app.tagline")}</p>
      <p class="onb-caption">{uiText("onb.pickUiLanguage")}</p>
      <div class="tiles two" role="radiogroup" aria-label={uiText("onb.pickUiLanguage")}>
        {uiLocales.map((l) => (
          <Tile key={l.code} selected={l.code === current} onChoose={() => chooseUiLocale(l.code)}>
            <span class="tile-name">{l.name}</span>
            {GREETINGS[l.code] ? <span class="tile-sub muted">{GREETINGS[l.code]}</span> : null}
          </Tile>
        ))}
      </div>
    </div>
  );
}

function StepTarget({ m }: { m: OnboardingModel }) {
  const target = m.target();
  const onGrid = (TARGET_GRID as readonly string[]).includes(target);
  const others = sortLanguages(m.languages.filter((c) => !(TARGET_GRID as readonly string[]).includes(c)));
  return (
    <div class="onb-step">
      <p class="onb-small muted">{m.stepOf(2)}</p>
      <h3>{uiText("onb.targetTitle")}</h3>
      <p class="muted">{uiText("onb.targetDesc")}</p>
      <div class="tiles four" role="radiogroup" aria-label={uiText("onb.targetTitle")}>
        {TARGET_GRID.map((code) => (
          <Tile key={code} selected={code === target} onChoose={() => m.chooseTarget(code)}>
            <span class="tile-name">{languageNameIn(code, code)}</span>
            <span class="tile-sub muted">{languageName(code)}</span>
          </Tile>
        ))}
      </div>
      <label class={onGrid ? "select other-language" : "select other-language chosen"}>
        <select
          aria-label={uiText("onb.otherLanguage")}
          value={onGrid ? "" : target}
          onChange={(e) => {
            const code = e.currentTarget.value;
            if (code !== "") m.chooseTarget(code);
          }}
        >
          <option value="" disabled>
            {uiText("onb.otherLanguage")}
          </option>
          {others.map((code) => (
            <option key={code} value={code}>
              {languageName(code)}
            </option>
          ))}
        </select>
        <Icon name="chevronDown" size={14} />
      </label>
    </div>
  );
}

function StepPermissions({ m }: { m: OnboardingModel }) {
  return (
    <div class="onb-step">
      <p class="onb-small muted">{m.stepOf(3)}</p>
      <h3>{uiText("onb.permTitle")}</h3>
      <p class="muted">{uiText("onb.permDesc")}</p>
      {PERMISSIONS.map((p) => (
        <div key={p.id} class="perm panel">
          <Icon name={p.icon} size={20} />
          <div class="perm-text">
            <div class="perm-title">{uiText(p.title)}</div>
            <div class="muted">{uiText(p.desc)}</div>
          </div>
          {m.permissions?.[p.id] === true ? (
            <span class="granted">
              <Icon name="check" size={14} />
              {uiText("onb.granted")}
            </span>
          ) : (
            <button
              type="button"
              class="btn primary"
              onClick={() => void invoke("request_permission", { permission: p.id }).catch(ignore)}
            >
              {uiText("onb.grant")}
            </button>
          )}
        </div>
      ))}
      <button
        type="button"
        class="link"
        onClick={() => void invoke("request_permission", { permission: "accessibility" }).catch(ignore)}
      >
        {uiText("onb.openSystemSettings")}
      </button>
      <p class="onb-small muted">{uiText("onb.permRestartHint")}</p>
    </div>
  );
}

function StepTry({ m }: { m: OnboardingModel }) {
  return (
    <div class="onb-step">
      <p class="onb-small muted">{m.stepOf(4)}</p>
      <h3>{uiText("onb.tryTitle")}</h3>
      <div class="try panel">
        <p class="try-sample">{m.sample()}</p>
        <div class="try-result" aria-live="polite">
          <div class="try-target muted">{languageName(m.target())}</div>
          {m.error ? (
            <div class="output">{uiText("error.generic")}</div>
          ) : m.result !== "" || m.busy ? (
            <StreamedText text={m.result} busy={m.busy} />
          ) : (
            <div class="muted">{uiText("onb.tryDesc")}</div>
          )}
        </div>
        <button type="button" class="btn primary" disabled={m.busy} onClick={() => m.runTry()}>
          <Icon name="sparkles" size={14} />
          {uiText("onb.tryButton")}
        </button>
      </div>
      <p class="onb-caption">{uiText("onb.shortcuts")}</p>
      <ul class="keys">
        {KEYS.map((k) => (
          <li key={k.text}>
            <KeyCaps caps={k.caps} />
            <span>{uiText(k.text)}</span>
          </li>
        ))}
      </ul>
      <p class="onb-small muted">{uiText("onb.trayHint")}</p>
    </div>
  );
}

export function Onboarding({ onFinish }: { onFinish: () => void }) {
  const m = useModel(() => new OnboardingModel());
  m.onFinish = onFinish;
  useStore(prefsStore);
  const first = m.step === 1;
  return (
    <section class="onboarding" data-view="onboarding" data-step={m.step}>
      <StepBar m={m} />
      <div class="onb-content">
        {m.step === 1 ? <StepInterface /> : null}
        {m.step === 2 ? <StepTarget m={m} /> : null}
        {m.step === 3 ? <StepPermissions m={m} /> : null}
        {m.step === 4 ? <StepTry m={m} /> : null}
      </div>
      <footer class="onb-footer">
        <button
          type="button"
          class={first ? "btn ghost back hidden" : "btn ghost back"}
          tabIndex={first ? -1 : 0}
          aria-hidden={first ? "true" : undefined}
          onClick={() => m.goTo(m.step - 1)}
        >
          {uiText("onb.back")}
        </button>
        <span class="spacer" />
        {m.step < 4 ? (
          <>
            <button type="button" class="btn ghost" onClick={() => m.finish()}>
              {uiText("onb.skip")}
            </button>
            <button type="button" class="btn primary next" onClick={() => m.goTo(m.step + 1)}>
              {uiText("onb.next")}
            </button>
          </>
        ) : (
          <button type="button" class="btn primary next" onClick={() => m.finish()}>
            {uiText("onb.finish")}
          </button>
        )}
      </footer>
    </section>
  );
}
