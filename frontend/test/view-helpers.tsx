// Driving a drawn view the way a user does, and reading it back.

import { render, type VNode } from "preact";
import { act } from "preact/test-utils";
import { uiLocaleStore } from "../src/i18n";
import { prefsStore } from "../src/prefs";
import { useStore } from "../src/store";
import type { Held, MockBridge } from "./mock-bridge";

export const app = () => document.getElementById("app")!;

// Lets replies, run messages and redraws go through. It waits on no timer,
// so it works under fake timers too.
export async function flush(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}

// Like the page's root, redraws the view when the locale or the preferences
// change.
function Page({ view }: { view: () => VNode }) {
  useStore(uiLocaleStore);
  useStore(prefsStore);
  return view();
}

export async function draw(view: () => VNode): Promise<void> {
  await act(() => {
    render(<Page view={view} />, app());
  });
  await flush();
}

export function $(selector: string, root: ParentNode = app()): HTMLElement {
  const el = root.querySelector<HTMLElement>(selector);
  if (!el) throw new Error(`nothing matches ${selector}`);
  return el;
}

export const maybe = (selector: string, root: ParentNode = app()) => root.querySelector<HTMLElement>(selector);

// The button whose visible text (labels hidden by a stack left out) is `text`.
export function button(text: string, root: ParentNode = app()): HTMLButtonElement {
  const found = [...root.querySelectorAll("button")].find((b) => shownText(b) === text);
  if (!found) throw new Error(`no button "${text}" in: ${[...root.querySelectorAll("button")].map(shownText)}`);
  return found;
}

export function shownText(el: Element): string {
  let text = "";
  for (const node of el.childNodes) {
    if (node.nodeType === Node.TEXT_NODE) text += node.textContent;
    else if (node instanceof Element && node.getAttribute("aria-hidden") !== "true") text += shownText(node);
  }
  return text.trim();
}

export async function click(el: Element): Promise<void> {
  await act(() => {
    // An SVG element has no click() of its own.
    if (el instanceof HTMLElement) el.click();
    else el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  });
  await flush();
}

export async function typeInto(el: HTMLInputElement | HTMLTextAreaElement, value: string): Promise<void> {
  await act(() => {
    el.value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export async function press(
  target: EventTarget,
  key: string,
  init: KeyboardEventInit & { keyCode?: number } = {},
): Promise<KeyboardEvent> {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  if (init.keyCode !== undefined) Object.defineProperty(event, "keyCode", { value: init.keyCode });
  await act(() => {
    target.dispatchEvent(event);
  });
  await flush();
  return event;
}

// The channel id an ai_run invocation was given.
export function channelOf(call: Held): number {
  return (call.wire.onEvent as { __sv_channel: number }).__sv_channel;
}

// Sends run messages to a held ai_run and lets the view redraw.
export async function send(bridge: MockBridge, call: Held, ...messages: object[]): Promise<void> {
  await act(() => {
    for (const m of messages) bridge.send(channelOf(call), m);
  });
  await flush();
}

export async function emit(bridge: MockBridge, event: string, payload: unknown): Promise<void> {
  await act(() => bridge.emit(event, payload));
  await flush();
}

export async function resolveHeld(held: Held, value: unknown = null): Promise<void> {
  await act(() => held.resolve(value));
  await flush();
}

export async function rejectHeld(held: Held, error: unknown = "failed"): Promise<void> {
  await act(() => held.reject(error));
  await flush();
}

// Moves fake timers on and lets what they started go through.
export async function wait(ms: number): Promise<void> {
  await act(() => {
    vi.advanceTimersByTime(ms);
  });
  await flush();
}

// The direction the browser gives an element's text, by the page's rules
// (jsdom lays nothing out): the nearest `dir`, and for "auto" the first
// strong letter of the element's own text (a text field's value), leaving
// out parts that set a direction of their own.
const RTL_LETTER = /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u;

function firstStrong(text: string): "ltr" | "rtl" | null {
  for (const ch of text) {
    if (!/\p{L}/u.test(ch)) continue;
    return RTL_LETTER.test(ch) ? "rtl" : "ltr";
  }
  return null;
}

function ownText(el: Element): string {
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLInputElement) return el.value;
  let text = "";
  for (const node of el.childNodes) {
    if (node.nodeType === Node.TEXT_NODE) text += node.textContent;
    else if (node instanceof Element && !node.hasAttribute("dir")) text += ownText(node);
  }
  return text;
}

export function shownDirection(el: Element): "ltr" | "rtl" {
  for (let at: Element | null = el; at; at = at.parentElement) {
    const dir = at.getAttribute("dir")?.toLowerCase();
    if (dir === "ltr" || dir === "rtl") return dir;
    if (dir === "auto") return firstStrong(ownText(at)) ?? "ltr";
  }
  return "ltr";
}

// Sentences whose direction is their own: Hebrew, Arabic, and mixed ones
// that start with a letter of the other direction.
export const DIRECTED_TEXTS = [
  ["Hebrew", "השמיים כחולים היום.", "rtl"],
  ["Arabic", "السماء زرقاء اليوم.", "rtl"],
  ["mixed, Hebrew first", "12 שלום, Sorvane!", "rtl"],
  ["mixed, English first", "Sorvane אומר שלום.", "ltr"],
] as const;
