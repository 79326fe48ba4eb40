import type { ComponentChildren } from "preact";
import { aiSummaryStore, providerName } from "../ai";
import { uiText } from "../i18n";
import { Icon } from "../icons";
import { useStore } from "../store";
import type { AiSettingsView, Provider } from "../types";
import { Choice } from "./settings-controls";
import { keyErrorText, usagePercent, usageText, type KeyStatus, type SettingsModel } from "./settings-model";

const PROVIDERS: ReadonlyArray<readonly [Provider, string]> = [
  ["openai", providerName("openai")],
  ["gemini", providerName("gemini")],
  ["anthropic", providerName("anthropic")],
];

const OPENAI_BASE_URL = "https://api.openai.com/v1";

const isChooseKey = (key: string) => key === " " || key === "Enter";

function RadioCard({
  selected,
  onChoose,
  chooseByKey,
  extra,
  children,
}: {
  selected: boolean;
  onChoose: () => void;
  chooseByKey: (event: KeyboardEvent) => boolean;
  extra: string;
  children: ComponentChildren;
}) {
  return (
    <div
      role="radio"
      tabIndex={0}
      aria-checked={selected ? "true" : "false"}
      class={selected ? `radio-card ${extra} selected` : `radio-card ${extra}`}
      onClick={onChoose}
      onKeyDown={(e) => {
        if (!isChooseKey(e.key) || !chooseByKey(e)) return;
        e.preventDefault();
        onChoose();
      }}
    >
      <span class="radio-mark" aria-hidden="true" />
      <div class="radio-body">{children}</div>
    </div>
  );
}

// The model's reply inside a sentence of ours keeps its own direction, and
// a Hebrew or Arabic reply doesn't reorder the quotes around it.
const isolated = (text: string) => "\u2068" + text + "\u2069";

function StatusLine({ status }: { status: KeyStatus }) {
  let shown: ComponentChildren = null;
  if (status.kind === "busy") shown = <span class="muted">{uiText("settings.testing")}</span>;
  else if (status.kind === "ok" || status.kind === "saved") {
    shown = (
      <span class="key-ok">
        <Icon name="check" size={14} />
        {status.kind === "ok"
          ? uiText("settings.keyWorks", { text: isolated(status.text) })
          : uiText("settings.keySaved")}
      </span>
    );
  } else if (status.kind === "error") shown = <span class="key-error">{keyErrorText(status.code)}</span>;
  return (
    <div class="key-status" aria-live="polite">
      {shown}
    </div>
  );
}

function KeyForm({ m, ai }: { m: SettingsModel; ai: AiSettingsView }) {
  const saved = m.hasSavedKey();
  const blank = m.typedKey.trim() === "";
  const waiting = m.aiLoading;
  return (
    <div class="key-form" onClick={(e) => e.stopPropagation()}>
      <div class="field">
        <span class="field-label">{uiText("settings.provider")}</span>
        <Choice
          label={uiText("settings.provider")}
          options={PROVIDERS}
          value={ai.provider}
          onChoose={(p) => m.chooseProvider(p)}
        />
      </div>
      <label class="field">
        <span class="field-label">{uiText("settings.apiKey")}</span>
        <input
          type="password"
          class="text-input"
          autocomplete="off"
          spellcheck={false}
          placeholder={uiText(saved ? "settings.apiKeySaved" : "settings.apiKeyPlaceholder")}
          value={m.typedKey}
          onInput={(e) => m.typeKey(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            void m.testKey();
          }}
        />
      </label>
      <label class="field">
        <span class="field-label">{uiText("settings.model")}</span>
        <input
          type="text"
          class="text-input"
          spellcheck={false}
          placeholder={ai.default_models?.[ai.provider] ?? ""}
          value={ai.model}
          onChange={(e) => m.changeAi({ model: e.currentTarget.value.trim() })}
        />
      </label>
      {ai.provider === "openai" ? (
        <label class="field">
          <span class="field-label">{uiText("settings.baseUrl")}</span>
          <input
            type="text"
            class="text-input"
            spellcheck={false}
            placeholder={OPENAI_BASE_URL}
            value={ai.base_url ?? ""}
            onChange={(e) => m.changeAi({ base_url: e.currentTarget.value.trim() || null })}
          />
        </label>
      ) : null}
      <div class="key-actions">
        <button
          type="button"
          class="btn primary"
          disabled={waiting || m.keyStatus.kind === "busy" || (!saved && blank)}
          onClick={() => void m.testKey()}
        >
          {uiText("settings.testKey")}
        </button>
        <button type="button" class="btn" disabled={waiting || blank} onClick={() => void m.saveKey()}>
          {uiText("settings.saveKey")}
        </button>
        {saved ? (
          <button type="button" class="btn ghost" disabled={waiting} onClick={() => m.removeKey()}>
            {uiText("settings.removeKey")}
          </button>
        ) : null}
      </div>
      <StatusLine status={m.keyStatus} />
    </div>
  );
}

export function AiTab({ m }: { m: SettingsModel }) {
  const summary = useStore(aiSummaryStore);
  const personal = (m.ai?.mode ?? summary.mode) === "personal";
  const provider = m.ai?.provider ?? summary.provider;
  const percent = usagePercent(m.usage);
  return (
    <div class="set-tab ai-tab">
      <h4>{uiText("settings.tabAi")}</h4>
      {/* Last known values while this visit's load is out: shown as such. */}
      <div
        class={m.ai && !m.aiFresh ? "radio-cards stale" : "radio-cards"}
        role="radiogroup"
        aria-label={uiText("settings.tabAi")}
        aria-busy={m.aiLoading ? "true" : undefined}
      >
        <RadioCard
          selected={!personal}
          onChoose={() => m.chooseMode("cloud")}
          chooseByKey={() => true}
          extra="cloud-card"
        >
          <div class="card-title">
            {uiText("settings.cloudTitle")}
            <span class="tag">{uiText("settings.cloudBadge")}</span>
          </div>
          <p class="muted">{uiText("settings.cloudDesc")}</p>
          <div class="usage">
            <div class="meter">
              {percent > 0 ? <div class="meter-fill" style={`width: ${percent}%`} /> : null}
            </div>
            <span class="usage-text muted num">{usageText(m.usage)}</span>
          </div>
        </RadioCard>
        <RadioCard
          selected={personal}
          onChoose={() => m.chooseMode("personal")}
          chooseByKey={(e) => e.target === e.currentTarget}
          extra="own-key-card"
        >
          <div class="card-title">{uiText("settings.ownKeyTitle")}</div>
          <p class="muted">{uiText("settings.ownKeyDesc")}</p>
          {m.ai && personal ? <KeyForm m={m} ai={m.ai} /> : null}
          <p class="key-note muted">
            <Icon name="lock" size={13} />
            <span>
              {personal
                ? uiText("settings.ownKeyPrivacy", { provider: providerName(provider) })
                : uiText("settings.ownKeyNote")}
            </span>
          </p>
        </RadioCard>
      </div>
    </div>
  );
}
