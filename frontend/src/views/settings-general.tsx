import { isPcStyle } from "../bridge";
import { uiLocale, uiLocales, uiText } from "../i18n";
import { Icon } from "../icons";
import { prefsStore, updatePrefs } from "../prefs";
import { useStore } from "../store";
import { chooseUiLocale } from "./common";
import { KeyCaps, Stacked } from "./parts";
import { Choice, Row, Slider, SwitchRow } from "./settings-controls";
import {
  appDisplayName,
  bubbleDelayFill,
  fontSizeFill,
  speechRateFill,
  speechRateText,
  type SettingsModel,
} from "./settings-model";

const THEMES = [
  ["system", "settings.themeSystem"],
  ["dark", "settings.themeDark"],
  ["light", "settings.themeLight"],
] as const;

const BUBBLE_STYLES = [
  ["text", "settings.bubbleStyleText"],
  ["icon", "settings.bubbleStyleIcon"],
] as const;

const texts = <T extends string>(options: ReadonlyArray<readonly [T, string]>) =>
  options.map(([v, key]) => [v, uiText(key)] as const);

function InterfacePanel() {
  const prefs = useStore(prefsStore);
  return (
    <div class="panel set-panel">
      <Row title={uiText("settings.uiLanguage")}>
        <label class="select">
          <select
            aria-label={uiText("settings.uiLanguage")}
            value={uiLocale()}
            onChange={(e) => chooseUiLocale(e.currentTarget.value as (typeof uiLocales)[number]["code"])}
          >
            {uiLocales.map((l) => (
              <option key={l.code} value={l.code}>
                {l.name}
              </option>
            ))}
          </select>
          <Icon name="chevronDown" size={14} />
        </label>
      </Row>
      <Row title={uiText("settings.theme")}>
        <Choice
          label={uiText("settings.theme")}
          options={texts(THEMES)}
          value={prefs.theme}
          onChoose={(theme) => void updatePrefs({ theme })}
        />
      </Row>
      <Row title={uiText("settings.fontSize")}>
        <Slider
          label={uiText("settings.fontSize")}
          min={12}
          max={20}
          step={1}
          value={prefs.font_size}
          ends={["12", "20"]}
          shown={String(prefs.font_size)}
          fill={fontSizeFill(prefs.font_size)}
          onMove={(font_size) => void updatePrefs({ font_size })}
        />
      </Row>
    </div>
  );
}

function ReadingPanel({ m }: { m: SettingsModel }) {
  const prefs = useStore(prefsStore);
  return (
    <div class="panel set-panel">
      <Row title={uiText("settings.speechRate")}>
        <Slider
          label={uiText("settings.speechRate")}
          min={50}
          max={200}
          step={10}
          value={prefs.speech_rate}
          ends={["0.5×", "2×"]}
          shown={speechRateText(prefs.speech_rate)}
          fill={speechRateFill(prefs.speech_rate)}
          onMove={(speech_rate) => void updatePrefs({ speech_rate })}
        />
      </Row>
      <SwitchRow
        title={uiText("settings.saveHistory")}
        desc={uiText("settings.saveHistoryDesc")}
        on={prefs.save_history}
        onToggle={() => void updatePrefs({ save_history: !prefs.save_history })}
      />
      <Row title={uiText("settings.clearHistory")}>
        <button
          type="button"
          class={m.clearState === "confirm" ? "btn danger clear-history" : "btn clear-history"}
          onClick={() => m.clearHistory()}
        >
          <Stacked
            labels={[
              ["idle", uiText("history.clear")],
              ["confirm", uiText("history.clearConfirm")],
              ["done", uiText("history.cleared")],
            ]}
            shown={m.clearState}
          />
        </button>
      </Row>
    </div>
  );
}

function ShortcutsPanel() {
  const prefs = useStore(prefsStore);
  return (
    <div class="panel set-panel">
      <Row title={uiText("settings.shortcutSelection")} extra="keys-row">
        <KeyCaps caps={["⇧", "⌘", "1"]} />
      </Row>
      <Row title={uiText("settings.shortcutScreen")} extra="keys-row">
        <KeyCaps caps={["⇧", "⌘", "2"]} />
      </Row>
      <SwitchRow
        title={uiText("settings.doubleCopy")}
        desc={uiText("settings.doubleCopyDesc")}
        on={prefs.double_copy}
        onToggle={() => void updatePrefs({ double_copy: !prefs.double_copy })}
      />
      <SwitchRow
        title={uiText("settings.ocrCopy")}
        desc={uiText("settings.ocrCopyDesc")}
        on={prefs.ocr_copy}
        onToggle={() => void updatePrefs({ ocr_copy: !prefs.ocr_copy })}
      />
    </div>
  );
}

function ExcludedApps({ m }: { m: SettingsModel }) {
  const excluded = useStore(prefsStore).bubble_excluded;
  const offered = m.runningApps.filter((a) => !excluded.includes(a.bundle_id));
  const removeLabel = uiText("settings.bubbleRemoveApp");
  return (
    <>
      <Row title={uiText("settings.bubbleExcluded")} desc={uiText("settings.bubbleExcludedDesc")}>
        <label class="select excluded-add">
          <select
            aria-label={uiText("settings.bubbleExcluded")}
            value=""
            onFocus={() => m.focusRunningApps(true)}
            onBlur={() => m.focusRunningApps(false)}
            onMouseDown={() => m.reloadRunningApps()}
            onChange={(e) => {
              const id = e.currentTarget.value;
              e.currentTarget.value = "";
              m.exclude(id);
            }}
          >
            <option value="" disabled>
              {uiText("settings.bubbleAddApp")}
            </option>
            {offered.map((a) => (
              <option key={a.bundle_id} value={a.bundle_id}>
                {appDisplayName(a.bundle_id, m.runningApps)}
              </option>
            ))}
          </select>
          <Icon name="chevronDown" size={14} />
        </label>
      </Row>
      {excluded.length > 0 ? (
        <ul class="chips">
          {excluded.map((id) => (
            <li key={id} class="chip">
              <span class="chip-name" dir="auto">
                {appDisplayName(id, m.runningApps)}
              </span>
              <button
                type="button"
                class="chip-remove"
                title={removeLabel}
                aria-label={removeLabel}
                onClick={() => m.include(id)}
              >
                <Icon name="close" size={11} stroke={2} />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </>
  );
}

function BubblePanel({ m }: { m: SettingsModel }) {
  const prefs = useStore(prefsStore);
  return (
    <div class="panel set-panel">
      <SwitchRow
        title={uiText("settings.bubble")}
        desc={uiText("settings.bubbleDesc")}
        on={prefs.bubble}
        onToggle={() => void updatePrefs({ bubble: !prefs.bubble })}
      />
      <div class={prefs.bubble ? "bubble-options" : "bubble-options dimmed"}>
        <Row title={uiText("settings.bubbleStyle")}>
          <Choice
            label={uiText("settings.bubbleStyle")}
            options={texts(BUBBLE_STYLES)}
            value={prefs.bubble_style}
            onChoose={(bubble_style) => void updatePrefs({ bubble_style })}
          />
        </Row>
        <Row title={uiText("settings.bubbleDelay")}>
          <Slider
            label={uiText("settings.bubbleDelay")}
            min={0}
            max={1000}
            step={50}
            value={prefs.bubble_delay}
            ends={["0", "1s"]}
            shown={`${prefs.bubble_delay} ms`}
            fill={bubbleDelayFill(prefs.bubble_delay)}
            wide
            onMove={(bubble_delay) => void updatePrefs({ bubble_delay })}
          />
        </Row>
        <ExcludedApps m={m} />
      </div>
    </div>
  );
}

function StartPanel({ m }: { m: SettingsModel }) {
  return (
    <div class="panel set-panel">
      <SwitchRow
        title={uiText("settings.autostart")}
        desc={uiText("settings.autostartDesc")}
        on={m.autostart !== null && m.autostart !== "off"}
        disabled={m.autostart === null}
        onToggle={() => m.toggleAutostart()}
      />
      {isPcStyle() ? null : (
        <SwitchRow
          title={uiText("settings.showInDock")}
          desc={uiText("settings.showInDockDesc")}
          on={m.dock === true}
          disabled={m.dock === null}
          onToggle={() => m.toggleDock()}
        />
      )}
    </div>
  );
}

export function GeneralTab({ m }: { m: SettingsModel }) {
  return (
    <div class="set-tab general-tab">
      <h4>{uiText("settings.tabGeneral")}</h4>
      <InterfacePanel />
      <h4>{uiText("settings.readingHistory")}</h4>
      <ReadingPanel m={m} />
      <h4>{uiText("settings.shortcuts")}</h4>
      <ShortcutsPanel />
      <h4>{uiText("settings.bubbleTitle")}</h4>
      <BubblePanel m={m} />
      <StartPanel m={m} />
      <p class="tray-hint muted">{uiText("settings.trayHint")}</p>
    </div>
  );
}
