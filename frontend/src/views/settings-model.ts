import { aiSummaryStore, summaryOf } from "../ai";
import { errorCodeOf, invoke, listen } from "../bridge";
import { errorText } from "../errors";
import { uiLocale, uiText } from "../i18n";
import { prefsStore, updatePrefs } from "../prefs";
import { followSave, loadSettingsStatus } from "../settings-status";
import type { AiSettings, AiSettingsView, Provider, RunningApp, UpdateStatus, UsageInfo } from "../types";
import { CopiedFlag } from "./common";
import { ignore, Listeners, Timer, ViewModel } from "./model";
import type { SettingsTab } from "./translate-view";

const CONFIRM_MS = 3000;
const CLEARED_MS = 1500;
const COPIED_MS = 1500;

export type KeyStatus =
  | { kind: "idle" }
  | { kind: "busy" }
  | { kind: "ok"; text: string }
  | { kind: "saved" }
  | { kind: "error"; code: string };

export type ClearState = "idle" | "confirm" | "done";

// Display names of identities that say nothing readable by themselves: the
// terminals excluded out of the box are named by their executables.
const KNOWN_APPS: Readonly<Record<string, string>> = {
  xterm: "XTerm",
  "gnome-terminal-server": "GNOME Terminal",
  konsole: "Konsole",
  "xfce4-terminal": "Xfce Terminal",
  "mate-terminal": "MATE Terminal",
  lxterminal: "LXTerminal",
  qterminal: "QTerminal",
  tilix: "Tilix",
  alacritty: "Alacritty",
  kitty: "kitty",
  "wezterm-gui": "WezTerm",
  foot: "foot",
  urxvt: "URxvt",
  urxvtd: "URxvt daemon",
  st: "st",
  kgx: "Console",
  "com.apple.Terminal": "Terminal",
  "com.googlecode.iterm2": "iTerm2",
  "dev.warp.Warp-Stable": "Warp",
};

// Control characters break a name's line and the direction marks that
// override, embed or isolate can turn the text around it; a name from another
// program is shown without them.
const CONTROLS = /[\p{Cc}\u2028\u2029]+/gu;
const DIRECTION_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/gu;

export function visibleName(name: string): string {
  return name.replace(DIRECTION_CONTROLS, "").replace(CONTROLS, " ").replace(/\s+/g, " ").trim();
}

// The readable name of an excluded identity, as visibleName shows it.
// An identity of nothing but hidden characters is written out as code points,
// so two of them still differ.
export function appDisplayName(id: string, running: readonly RunningApp[]): string {
  // A program the table knows keeps its own spelling ("XTerm") whether or
  // not it runs; the running list names the others from their executable.
  const known = Object.prototype.hasOwnProperty.call(KNOWN_APPS, id);
  const live = known ? undefined : running.find((a) => a.bundle_id === id && visibleName(a.name) !== "");
  const name = visibleName(live ? live.name : ruleName(visibleName(id)));
  if (name !== "") return name;
  return [...id].map((c) => "U+" + c.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0")).join(" ");
}

// The name an identity gives by itself. A reverse-domain identity
// (two or more dots) is named by its last part; any other is an executable
// file name, named as the running-application list names it (trailing ".exe"
// removed, first letter upper-cased), so "python3.11" stays whole.
function ruleName(id: string): string {
  if (Object.prototype.hasOwnProperty.call(KNOWN_APPS, id)) return KNOWN_APPS[id];
  let stem = id;
  while (stem.endsWith(".exe")) stem = stem.slice(0, -4);
  if (stem.split(".").length > 2) return stem.slice(stem.lastIndexOf(".") + 1) || id;
  if (stem === "") return id;
  const first = String.fromCodePoint(stem.codePointAt(0)!);
  return first.toUpperCase() + stem.slice(first.length);
}

export const fontSizeFill = (v: number) => ((v - 12) / 8) * 100;
export const speechRateFill = (v: number) => ((v - 50) / 150) * 100;
export const bubbleDelayFill = (v: number) => v / 10;
export const speechRateText = (v: number) => (v / 100).toFixed(1) + "×";

export function usagePercent(usage: UsageInfo | "error" | null): number {
  if (usage === null || usage === "error" || !(usage.daily_limit > 0)) return 0;
  return Math.min(100, (usage.used_today / usage.daily_limit) * 100);
}

export function groupedNumber(n: number): string {
  return new Intl.NumberFormat(uiLocale()).format(n);
}

export function usageText(usage: UsageInfo | "error" | null): string {
  if (usage === null) return uiText("settings.usageLoading");
  if (usage === "error") return uiText("settings.usageError");
  return uiText("settings.usage", { used: groupedNumber(usage.used_today), limit: groupedNumber(usage.daily_limit) });
}

export function keyErrorText(code: string): string {
  return code === "invalid_api_key" ? uiText("settings.keyInvalid") : errorText(code);
}

function isUsage(value: unknown): value is UsageInfo {
  const u = value as UsageInfo | null;
  return typeof u === "object" && u !== null && typeof u.used_today === "number" && typeof u.daily_limit === "number";
}

function isUpdate(value: unknown): value is UpdateStatus {
  return typeof value === "object" && value !== null && typeof (value as UpdateStatus).version === "string";
}

function asApps(value: unknown): RunningApp[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter(
    (a): a is RunningApp =>
      typeof a === "object" && a !== null && typeof a.bundle_id === "string" && typeof a.name === "string",
  );
}

export class SettingsModel extends ViewModel {
  usage: UsageInfo | "error" | null = null;
  ai: AiSettingsView | null = null;
  // Whether `ai` and `deviceId` came from this visit's load; until then they
  // are the last known values, shown as such.
  aiFresh = false;
  aiLoading = false;
  deviceFresh = false;
  typedKey = "";
  keyStatus: KeyStatus = { kind: "idle" };
  autostart: "on" | "off" | null = null;
  dock: boolean | null = null;
  clearState: ClearState = "idle";
  runningApps: RunningApp[] = [];
  version = "";
  update: UpdateStatus | null = null;
  installing = false;
  deviceId: string | null | undefined = undefined;
  readonly copied = new CopiedFlag(COPIED_MS, () => this.changed());

  onClose: () => void = ignore;
  private shownTab: SettingsTab | null = null;
  private readonly clearTimer = new Timer();
  private readonly listeners = new Listeners();
  // Replies of an earlier load or key action never overwrite a later one.
  private aiLoad = 0;
  private deviceLoad = 0;
  private keyAction = 0;
  // What was changed while a load was in flight: the older reply must not
  // take it back.
  private aiPatch: Partial<AiSettings> = {};
  private savedKeyEdits = new Map<Provider, boolean>();
  private appsFocused = false;
  private heldApps: RunningApp[] | null = null;

  override mount(): void {
    this.listeners.onWindow("keydown", (event) => {
      if (event.key === "Escape") this.onClose();
    });
    void this.listeners.add(
      listen("update-ready", (payload) => {
        if (!isUpdate(payload)) return;
        this.update = payload;
        this.changed();
      }),
    );
    loadSettingsStatus();
    invoke("get_show_in_dock").then(
      (show) => this.set(() => (this.dock = show === true)),
      () => this.set(() => (this.dock = false)),
    );
    invoke("get_autostart").then(
      (state) => this.set(() => (this.autostart = state === "on" ? "on" : "off")),
      () => this.set(() => (this.autostart = "off")),
    );
    invoke("sv|app_version").then(
      (v) => this.set(() => (this.version = typeof v === "string" ? v : "")),
      ignore,
    );
    invoke("update_status").then((status) => {
      if (isUpdate(status)) this.set(() => (this.update = status));
    }, ignore);
  }

  override unmount(): void {
    this.listeners.close();
    this.clearTimer.stop();
    this.copied.clear();
  }

  private set(change: () => void): void {
    change();
    this.changed();
  }

  // Called with the frame's tab on every drawing; a tab that becomes the
  // open one loads what it shows.
  showTab(tab: SettingsTab): void {
    if (tab === this.shownTab) return;
    this.shownTab = tab;
    if (tab === "ai") this.loadAi();
    else if (tab === "about") this.loadDeviceId();
    // Loaded before the list is first opened: a native list that opens on
    // the press would not show what arrives after it.
    else this.reloadRunningApps();
  }

  private loadAi(): void {
    const n = ++this.aiLoad;
    this.usage = null;
    this.aiFresh = false;
    this.aiLoading = true;
    this.aiPatch = {};
    this.savedKeyEdits.clear();
    this.changed();
    invoke("get_usage").then(
      (usage) => n === this.aiLoad && this.set(() => (this.usage = isUsage(usage) ? usage : "error")),
      () => n === this.aiLoad && this.set(() => (this.usage = "error")),
    );
    invoke("get_ai_settings").then(
      (ai) => {
        if (n !== this.aiLoad) return;
        this.aiLoading = false;
        if (typeof ai !== "object" || ai === null) return this.aiLoadFailed();
        let keys = Array.isArray(ai.saved_keys) ? ai.saved_keys : [];
        for (const [provider, saved] of this.savedKeyEdits) {
          keys = keys.filter((p) => p !== provider);
          if (saved) keys.push(provider);
        }
        const patched = Object.keys(this.aiPatch).length > 0;
        this.ai = { ...ai, ...this.aiPatch, saved_keys: keys };
        this.aiFresh = true;
        aiSummaryStore.set(summaryOf(this.ai));
        this.changed();
        if (patched) this.storeAi();
      },
      () => {
        if (n !== this.aiLoad) return;
        this.aiLoading = false;
        this.aiLoadFailed();
      },
    );
  }

  // The last known values stay, still marked as such; what was changed
  // meanwhile is stored on top of them.
  private aiLoadFailed(): void {
    if (this.ai && Object.keys(this.aiPatch).length > 0) this.storeAi();
    this.aiPatch = {};
    this.changed();
  }

  private loadDeviceId(): void {
    const n = ++this.deviceLoad;
    this.deviceFresh = false;
    this.changed();
    const shown = (id: string | null) =>
      n === this.deviceLoad &&
      this.set(() => {
        this.deviceId = id;
        this.deviceFresh = true;
      });
    invoke("get_device_id").then(
      (id) => shown(typeof id === "string" ? id : null),
      () => shown(null),
    );
  }

  // General tab

  clearHistory(): void {
    this.clearTimer.stop();
    if (this.clearState === "confirm") {
      invoke("history_clear").catch(ignore);
      this.clearState = "done";
      this.clearTimer.start(CLEARED_MS, () => this.set(() => (this.clearState = "idle")));
    } else {
      this.clearState = "confirm";
      this.clearTimer.start(CONFIRM_MS, () => this.set(() => (this.clearState = "idle")));
    }
    this.changed();
  }

  // A reply that arrives while the list has the focus waits until it loses
  // it: a list open on screen would still show the old entries, and a choice
  // there is read by its place in the list.
  reloadRunningApps(): void {
    invoke("list_running_apps").then((reply) => {
      const apps = asApps(reply);
      if (!apps) return;
      if (this.appsFocused) this.heldApps = apps;
      else this.set(() => (this.runningApps = apps));
    }, ignore);
  }

  focusRunningApps(focused: boolean): void {
    this.appsFocused = focused;
    if (focused) return this.reloadRunningApps();
    const held = this.heldApps;
    this.heldApps = null;
    if (held) this.set(() => (this.runningApps = held));
  }

  exclude(id: string): void {
    const list = prefsStore.get().bubble_excluded;
    if (id === "" || list.includes(id)) return;
    void updatePrefs({ bubble_excluded: [...list, id] });
  }

  include(id: string): void {
    void updatePrefs({ bubble_excluded: prefsStore.get().bubble_excluded.filter((x) => x !== id) });
  }

  toggleAutostart(): void {
    const previous = this.autostart;
    if (previous === null) return;
    this.set(() => (this.autostart = previous === "off" ? "on" : "off"));
    invoke("set_autostart", { enabled: previous === "off" }).then(
      (state) => this.set(() => (this.autostart = state === "on" ? "on" : "off")),
      () => this.set(() => (this.autostart = previous)),
    );
  }

  toggleDock(): void {
    const previous = this.dock;
    if (previous === null) return;
    this.set(() => (this.dock = !previous));
    followSave(invoke("set_show_in_dock", { show: !previous })).catch(() => this.set(() => (this.dock = previous)));
  }

  // AI tab

  hasSavedKey(): boolean {
    return this.ai !== null && this.ai.saved_keys.includes(this.ai.provider);
  }

  // Merges a change into the loaded record and stores it; before the record
  // has arrived there is nothing whole to store.
  changeAi(change: Partial<AiSettings>): void {
    if (!this.ai) return;
    const before = this.ai as Partial<AiSettings>;
    if ((Object.keys(change) as Array<keyof AiSettings>).every((k) => before[k] === change[k])) return;
    const ai = (this.ai = { ...this.ai, ...change });
    aiSummaryStore.set(summaryOf(ai));
    this.changed();
    // Before this visit's reply the rest of the record may be out of date:
    // the change waits for it and is stored on top of it.
    if (this.aiLoading) Object.assign(this.aiPatch, change);
    else this.storeAi();
  }

  private storeAi(): void {
    followSave(invoke("set_ai_settings", { ai: this.storedAi() })).catch(ignore);
  }

  private storedAi(): AiSettings {
    const { mode, provider, model, base_url } = this.ai!;
    return { mode, provider, model, base_url };
  }

  chooseMode(mode: AiSettings["mode"]): void {
    this.changeAi({ mode });
  }

  chooseProvider(provider: Provider): void {
    if (!this.ai || this.ai.provider === provider) return;
    this.typedKey = "";
    this.setKeyStatus({ kind: "idle" });
    this.changeAi({ provider, model: "", base_url: null });
  }

  typeKey(text: string): void {
    this.typedKey = text;
    this.changed();
  }

  private setKeyStatus(status: KeyStatus): number {
    this.keyStatus = status;
    this.changed();
    return ++this.keyAction;
  }

  // Saves what is typed for the current provider; false (with the error
  // shown) when the key set refused it.
  private async saveTypedKey(): Promise<boolean> {
    const ai = this.ai;
    const key = this.typedKey;
    if (!ai || key.trim() === "") return true;
    const provider = ai.provider;
    try {
      await invoke("set_api_key", { provider, key });
    } catch {
      this.setKeyStatus({ kind: "error", code: "internal" });
      return false;
    }
    if (this.typedKey === key) this.typedKey = "";
    if (this.ai && !this.ai.saved_keys.includes(provider)) {
      this.ai = { ...this.ai, saved_keys: [...this.ai.saved_keys, provider] };
    }
    if (this.aiLoading) this.savedKeyEdits.set(provider, true);
    this.changed();
    return true;
  }

  // Key actions wait for this visit's AI settings: the saved keys shown
  // before may be out of date.
  async saveKey(): Promise<void> {
    if (this.aiLoading) return;
    const n = this.keyAction;
    if ((await this.saveTypedKey()) && n === this.keyAction) this.setKeyStatus({ kind: "saved" });
  }

  async testKey(): Promise<void> {
    if (!this.ai || this.aiLoading || this.keyStatus.kind === "busy") return;
    const n = this.setKeyStatus({ kind: "busy" });
    if (!(await this.saveTypedKey()) || n !== this.keyAction || !this.ai) return;
    let status: KeyStatus;
    try {
      const reply = await invoke("test_api_key", { ai: this.storedAi() });
      status = { kind: "ok", text: typeof reply === "string" ? reply.trim() : "" };
    } catch (e) {
      status = { kind: "error", code: errorCodeOf(e) ?? "internal" };
    }
    if (n === this.keyAction) this.setKeyStatus(status);
  }

  removeKey(): void {
    const ai = this.ai;
    if (!ai || this.aiLoading) return;
    invoke("set_api_key", { provider: ai.provider, key: "" }).catch(ignore);
    this.ai = { ...ai, saved_keys: ai.saved_keys.filter((p) => p !== ai.provider) };
    this.setKeyStatus({ kind: "idle" });
  }

  // About tab

  install(): void {
    this.set(() => (this.installing = true));
    invoke("update_install").catch(() => this.set(() => (this.installing = false)));
  }

  copyDeviceId(): void {
    if (this.deviceFresh && typeof this.deviceId === "string") this.copied.copy(this.deviceId);
  }
}
