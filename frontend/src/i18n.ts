// Interface texts. The dictionaries are the program's own locale files,
// bundled at build time, so the page and the tray read one source.

import en from "@locales/en.json";
import vi from "@locales/vi.json";
import { isPcStyle } from "./bridge";
import { Store } from "./store";

export type UiLocale = "vi" | "en";
type Dictionary = Readonly<Record<string, string>>;

export const dictionaries: Readonly<Record<UiLocale, Dictionary>> = { vi, en };

export const uiLocales: ReadonlyArray<{ code: UiLocale; name: string }> = [
  { code: "vi", name: "Tiếng Việt" },
  { code: "en", name: "English" },
];

export const uiLocaleStore = new Store<UiLocale>("en");

export function uiLocale(): UiLocale {
  return uiLocaleStore.get();
}

const has = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key);

function entry(dictionary: Dictionary, key: string): string | undefined {
  return has(dictionary, key) ? dictionary[key] : undefined;
}

// The modifiers in the order the desktop's own menus name them (the tray's
// "Shift+Ctrl+1"), so a shortcut reads the same everywhere.
function rewriteGlyphs(text: string): string {
  return text
    .split("⇧⌘")
    .join("Shift+Ctrl+")
    .split("⌘")
    .join("Ctrl+")
    .split("⇧")
    .join("Shift+")
    .split("⌥")
    .join("Alt+");
}

export type TextParams = Readonly<Record<string, string | number>>;

export function uiText(key: string, params?: TextParams): string {
  const own = dictionaries[uiLocale()];
  const pc = isPcStyle();
  let text: string | undefined;
  if (pc) text = entry(own, key + "@win") ?? entry(en, key + "@win");
  text ??= entry(own, key) ?? entry(en, key) ?? key;
  if (pc) text = rewriteGlyphs(text);
  if (!params) return text;
  // One pass, so a filled-in value is never scanned again.
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    has(params, name) ? String(params[name]) : whole,
  );
}

export function setUiLocale(code: unknown): void {
  if (typeof code !== "string" || !has(dictionaries, code)) return;
  document.documentElement.lang = code;
  uiLocaleStore.set(code as UiLocale);
}
