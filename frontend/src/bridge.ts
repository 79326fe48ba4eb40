// The page's only way to the native side: a typed wrapper around the object
// the native side injects as window.__SV__ (docs/bridge.md).

import type {
  AiSettings,
  AiSettingsView,
  HistoryRow,
  HistoryStatus,
  Permissions,
  PopupPayload,
  Prefs,
  RunningApp,
  SettingsStatus,
  UpdateStatus,
  UsageInfo,
} from "./types";

export interface SvChannel {
  readonly id: number;
  onmessage: (message: unknown) => void;
  toJSON(): object;
}

export interface SvBridge {
  readonly label: string;
  readonly platform: string;
  invoke(cmd: string, args?: object): Promise<unknown>;
  Channel: new () => SvChannel;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  startDragging(): void;
}

declare global {
  interface Window {
    __SV__?: SvBridge;
  }
}

type NoArgs = Record<string, never>;

// Every command the page invokes: its argument object and the reply it reads.
export interface Commands {
  get_locale: [NoArgs, string];
  set_locale: [{ locale: string }, null];
  get_prefs: [NoArgs, Prefs];
  set_prefs: [{ prefs: Prefs }, Prefs];
  get_onboarding_done: [NoArgs, boolean];
  set_onboarding_done: [{ done: boolean }, null];
  settings_status: [NoArgs, SettingsStatus];
  list_languages: [NoArgs, string[]];
  get_ai_settings: [NoArgs, AiSettingsView];
  set_ai_settings: [{ ai: AiSettings }, null];
  set_api_key: [{ provider: string; key: string }, null];
  test_api_key: [{ ai: AiSettings }, string];
  get_usage: [NoArgs, UsageInfo];
  get_device_id: [NoArgs, string | null];
  get_permissions: [NoArgs, Permissions];
  request_permission: [{ permission: "accessibility" | "screen_recording" }, null];
  warm_up: [NoArgs, unknown];
  ai_run: [
    {
      task: string;
      text: string;
      sourceLang: string;
      targetLang: string;
      requestId: number;
      onEvent: SvChannel;
    },
    null,
  ];
  ai_cancel: [{ requestId: number }, null];
  take_pending_link_text: [NoArgs, string | null];
  popup_take_pending: [NoArgs, PopupPayload | null];
  popup_present: [NoArgs, null];
  popup_hide: [NoArgs, null];
  popup_set_pinned: [{ pinned: boolean }, null];
  popup_copy: [{ text: string }, null];
  popup_replace: [{ text: string }, null];
  popup_expand: [{ text: string }, null];
  bubble_translate: [NoArgs, unknown];
  list_running_apps: [NoArgs, RunningApp[]];
  history_list: [{ query: string; limit: number }, HistoryRow[]];
  history_delete: [{ id: number }, null];
  history_clear: [NoArgs, null];
  history_status: [NoArgs, HistoryStatus];
  get_show_in_dock: [NoArgs, boolean];
  set_show_in_dock: [{ show: boolean }, null];
  get_autostart: [NoArgs, "on" | "off"];
  set_autostart: [{ enabled: boolean }, "on" | "off"];
  update_status: [NoArgs, UpdateStatus | null];
  update_install: [NoArgs, null];
  // The bridge's own query, not an application command.
  "sv|app_version": [NoArgs, string];
}

export type Command = keyof Commands;
export type ArgsOf<C extends Command> = Commands[C][0];
export type ReplyOf<C extends Command> = Commands[C][1];

function native(): SvBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__SV__;
}

const noBridge = () => new Error("the native bridge is not available");

export function invoke<C extends Command>(
  cmd: C,
  ...args: ArgsOf<C> extends NoArgs ? [] : [ArgsOf<C>]
): Promise<ReplyOf<C>> {
  const b = native();
  if (!b) return Promise.reject(noBridge());
  try {
    return b.invoke(cmd, args[0] ?? {}) as Promise<ReplyOf<C>>;
  } catch (e) {
    return Promise.reject(e);
  }
}

// The code of a rejected invocation: AI and cloud commands reject with
// {code, message}; others with a plain text, which has no code.
export function errorCodeOf(error: unknown): string | undefined {
  if (typeof error === "object" && error !== null && "code" in error) {
    const code = (error as { code: unknown }).code;
    if (typeof code === "string") return code;
  }
  return undefined;
}

export function createChannel<T = unknown>(onMessage: (message: T) => void): SvChannel {
  const b = native();
  if (!b) throw noBridge();
  const channel = new b.Channel();
  channel.onmessage = (message) => onMessage(message as T);
  return channel;
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const b = native();
  if (!b) return Promise.reject(noBridge());
  try {
    return b.listen(event, handler);
  } catch (e) {
    return Promise.reject(e);
  }
}

// The invoking window's label, or undefined when it can't be read.
export function windowLabel(): string | undefined {
  try {
    const label = native()?.label;
    return typeof label === "string" && label !== "" ? label : undefined;
  } catch {
    return undefined;
  }
}

export function nativePlatform(): string | undefined {
  try {
    const platform = native()?.platform;
    return typeof platform === "string" ? platform : undefined;
  } catch {
    return undefined;
  }
}

// Windows and Linux share the "PC" behaviour: Ctrl as the command modifier,
// the "@win" texts, no Dock, no permission step. Only macOS differs. Without a
// platform from the bridge, the user agent decides.
export function isPcStyle(): boolean {
  const platform = nativePlatform();
  if (platform !== undefined) return platform === "windows" || platform === "linux";
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return /windows/i.test(agent);
}

export function isCommandModifier(event: KeyboardEvent | MouseEvent): boolean {
  return isPcStyle() ? event.ctrlKey : event.metaKey;
}

export function startDragging(): void {
  try {
    native()?.startDragging();
  } catch {
    // A drag that can't start leaves the window where it is.
  }
}

export function toggleMaximize(): void {
  native()
    ?.invoke("sv|toggle_maximize", {})
    .catch(() => undefined);
}

// The main window's focus notices; resolves with the function that stops them.
export function onFocusChanged(handler: (focused: boolean) => void): Promise<() => void> {
  return listen("sv://window-focus", (payload) => handler(payload === true));
}
