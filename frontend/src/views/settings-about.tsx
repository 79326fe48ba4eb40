import { uiText } from "../i18n";
import { Logo } from "../logo";
import { TwoLabels } from "./parts";
import type { SettingsModel } from "./settings-model";

export function AboutTab({ m, onReplayOnboarding }: { m: SettingsModel; onReplayOnboarding: () => void }) {
  const id = m.deviceId;
  return (
    <div class="set-tab about-tab">
      <Logo size={72} glow />
      <h2>{uiText("app.name")}</h2>
      <p class="about-version muted num">{m.version ? uiText("settings.version", { version: m.version }) : ""}</p>
      <p class="about-body">{uiText("settings.aboutBody")}</p>
      {m.update ? (
        <div class="update-row panel">
          <span>{uiText("settings.updateReady", { version: m.update.version })}</span>
          <button type="button" class="btn primary" disabled={m.installing} onClick={() => m.install()}>
            {uiText("settings.updateInstall")}
          </button>
        </div>
      ) : null}
      <div class="about-actions">
        <button type="button" class="btn" onClick={onReplayOnboarding}>
          {uiText("settings.replayOnboarding")}
        </button>
        {typeof id === "string" ? (
          <button type="button" class="btn" disabled={!m.deviceFresh} onClick={() => m.copyDeviceId()}>
            <TwoLabels off={uiText("settings.copyDeviceId")} on={uiText("result.copied")} isOn={m.copied.on} />
          </button>
        ) : null}
      </div>
      {typeof id === "string" ? (
        <div class={m.deviceFresh ? "device" : "device stale"} aria-busy={m.deviceFresh ? undefined : "true"}>
          <p class="device-id mono">{uiText("settings.deviceId", { id })}</p>
          <p class="muted">{uiText("settings.deviceIdHint")}</p>
        </div>
      ) : id === null ? (
        <div class={m.deviceFresh ? "device" : "device stale"} aria-busy={m.deviceFresh ? undefined : "true"}>
          <p class="muted">{uiText("settings.deviceIdNone")}</p>
        </div>
      ) : null}
    </div>
  );
}
