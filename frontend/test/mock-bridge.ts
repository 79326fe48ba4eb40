// A stand-in for the object the native side injects as window.__SV__: tests
// script the replies, hold them to answer out of order, emit events and send
// channel messages.

import type { SvBridge, SvChannel } from "../src/bridge";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
  // The arguments as the native side receives them (channels as ids).
  wire: Record<string, unknown>;
}

export interface Held extends Call {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

type Responder = (args: Record<string, unknown>) => unknown;

export class MockBridge implements SvBridge {
  label: string;
  platform: string;
  calls: Call[] = [];
  held: Held[] = [];
  channels = new Map<number, SvChannel>();
  private responders = new Map<string, Responder>();
  private holding = new Set<string>();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();

  readonly Channel: new () => SvChannel;

  constructor(label = "main", platform = "linux") {
    this.label = label;
    this.platform = platform;
    const channels = this.channels;
    let next = 0;
    this.Channel = class implements SvChannel {
      readonly id = ++next;
      onmessage: (message: unknown) => void = () => {};
      constructor() {
        channels.set(this.id, this);
      }
      toJSON() {
        return { __sv_channel: this.id };
      }
    };
  }

  // Answers `cmd` with the responder's value (a thrown value rejects).
  on(cmd: string, responder: Responder | unknown): this {
    this.responders.set(cmd, typeof responder === "function" ? (responder as Responder) : () => responder);
    return this;
  }

  fail(cmd: string, error: unknown = "failed"): this {
    return this.on(cmd, () => {
      throw error;
    });
  }

  // Keeps the invocations of `cmd` open in `held` until the test settles them.
  hold(cmd: string): this {
    this.holding.add(cmd);
    return this;
  }

  heldFor(cmd: string): Held[] {
    return this.held.filter((h) => h.cmd === cmd);
  }

  callsOf(cmd: string): Call[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  invoke(cmd: string, args: object = {}): Promise<unknown> {
    const call: Call = {
      cmd,
      args: args as Record<string, unknown>,
      wire: JSON.parse(JSON.stringify(args)) as Record<string, unknown>,
    };
    this.calls.push(call);
    if (this.holding.has(cmd)) {
      return new Promise((resolve, reject) => this.held.push({ ...call, resolve, reject }));
    }
    const responder = this.responders.get(cmd);
    if (!responder) return Promise.reject(`unknown command: ${cmd}`);
    try {
      return Promise.resolve(responder(call.args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return Promise.resolve(() => set.delete(handler));
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  send(channelId: number, message: unknown): void {
    this.channels.get(channelId)?.onmessage(message);
  }

  startDragging(): void {
    this.calls.push({ cmd: "sv|start_dragging", args: {}, wire: {} });
  }
}

export function installBridge(bridge: MockBridge): MockBridge {
  window.__SV__ = bridge;
  return bridge;
}

// Lets pending promise continuations run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

// A matchMedia whose light/dark answer the test can flip.
export function fakeColorScheme(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: light,
    media: "(prefers-color-scheme: light)",
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  window.matchMedia = (() => query) as unknown as typeof window.matchMedia;
  return {
    set(nextLight: boolean) {
      query.matches = nextLight;
      for (const fn of listeners) fn();
    },
  };
}

// Module state of the page back to a fresh load, with a new bridge.
export async function freshPage(label = "main", platform = "linux"): Promise<MockBridge> {
  const { resetPrefsForTests } = await import("../src/prefs");
  const { resetThemeForTests } = await import("../src/theme");
  const { resetRunsForTests } = await import("../src/runs");
  const { uiLocaleStore } = await import("../src/i18n");
  const { aiSummaryStore } = await import("../src/ai");
  const { settingsNotSaved } = await import("../src/settings-status");
  const { render } = await import("preact");
  const root = document.documentElement;
  const app = document.getElementById("app");
  if (app) render(null, app);
  document.body.innerHTML = '<div id="app"></div>';
  root.removeAttribute("data-theme");
  root.removeAttribute("class");
  root.lang = "en";
  uiLocaleStore.set("en");
  resetPrefsForTests();
  resetThemeForTests();
  resetRunsForTests();
  aiSummaryStore.set({ mode: "cloud", provider: "openai", base_url: null });
  settingsNotSaved.set(null);
  return installBridge(new MockBridge(label, platform));
}
