import { aiSummaryStore } from "../src/ai";
import { errorText } from "../src/errors";
import { dictionaries, setUiLocale, uiLocale, uiText } from "../src/i18n";
import { languageName, sortLanguages } from "../src/lang";
import { keyCapLabels } from "../src/views/parts";
import { freshPage } from "./mock-bridge";

describe("uiText", () => {
  const en = dictionaries.en;
  const vi = dictionaries.vi;

  it.each([
    // platform, locale, key, params, expected
    ["linux", "en", "settings.trayHint", undefined, en["settings.trayHint@win"]],
    ["linux", "vi", "settings.trayHint", undefined, vi["settings.trayHint@win"]],
    ["macos", "en", "settings.trayHint", undefined, en["settings.trayHint"]],
    ["windows", "en", "popup.noSelectionHint", undefined, "Select text in any app, then press Shift+Ctrl+1."],
    ["linux", "en", "settings.doubleCopy", undefined, "Press Ctrl+C twice to translate"],
    ["macos", "en", "settings.doubleCopy", undefined, "Press ⌘C twice to translate"],
    ["linux", "en", "settings.usage", { used: "3", limit: "50" }, "3/50 used today"],
    ["linux", "en", "settings.usage", undefined, "{used}/{limit} used today"],
    ["linux", "en", "settings.usage", { used: 3 }, "3/{limit} used today"],
    // A value is neither rewritten nor filled in again.
    ["linux", "en", "settings.usage", { used: "⌘{limit}", limit: "50" }, "⌘{limit}/50 used today"],
    ["linux", "en", "error.unknown_model", undefined, "error.unknown_model"],
    ["linux", "en", "constructor", undefined, "constructor"],
  ] as const)("%s %s %s %j", async (platform, locale, key, params, expected) => {
    await freshPage("main", platform);
    setUiLocale(locale);
    expect(uiText(key, params)).toBe(expected);
  });

  it("falls back from the locale to English to the key", async () => {
    await freshPage();
    setUiLocale("vi");
    const onlyEnglish = Object.keys(en).find((k) => !(k in vi));
    if (onlyEnglish) expect(uiText(onlyEnglish)).toBe(en[onlyEnglish]);
    expect(uiText("nowhere.key")).toBe("nowhere.key");
  });
});

// What a Mac has and a PC has not: the machine, its Keychain, the menu bar,
// the Dock and the glyphs of its modifier keys.
const MAC_WORDS = /\bmac(os)?\b|keychain|menu bar|thanh menu|\bdock\b|[⌘⇧⌥]/i;

describe("texts on a PC", () => {
  // Shown only on a Mac: the Dock switch, and the permission step the
  // onboarding passes over elsewhere.
  const macOnly = new Set(["settings.showInDock", "settings.showInDockDesc", "onb.permRestartHint"]);
  const keys = Object.keys(dictionaries.en).filter((k) => !k.endsWith("@win") && !macOnly.has(k));

  it.each(["en", "vi"] as const)("never name the Mac, its Keychain, menu bar or Dock in %s", async (locale) => {
    await freshPage("main", "linux");
    setUiLocale(locale);
    const named = keys.map((k) => [k, uiText(k)]).filter(([, text]) => MAC_WORDS.test(text));
    expect(named).toEqual([]);
  });
});

describe("shortcuts on a PC", () => {
  // The tray shows GTK's rendering of its accelerators ("Shift+Ctrl+1"), and
  // the README names the keys the same way.
  it.each(["en", "vi"] as const)("are named in the tray's order in %s, as the key caps show them", async (locale) => {
    await freshPage("main", "linux");
    setUiLocale(locale);
    const texts = Object.keys(dictionaries.en).map((k) => uiText(k));
    expect(texts.filter((t) => /Ctrl\+Shift|Shift\+Alt|Alt\+Shift/.test(t))).toEqual([]);
    expect(uiText("popup.noSelectionHint")).toContain("Shift+Ctrl+1");
    expect(keyCapLabels(["⇧", "⌘", "1"]).join("+")).toBe("Shift+Ctrl+1");
  });
});

describe("setUiLocale", () => {
  it.each(["fr", "toString", "", 7])("ignores %j", async (code) => {
    await freshPage();
    setUiLocale("vi");
    setUiLocale(code);
    expect(uiLocale()).toBe("vi");
    expect(document.documentElement.lang).toBe("vi");
  });

  it("switches the texts and the document language", async () => {
    await freshPage();
    setUiLocale("vi");
    expect(document.documentElement.lang).toBe("vi");
    expect(uiText("error.network")).toBe(dictionaries.vi["error.network"]);
  });
});

describe("error text", () => {
  it.each([
    ["network", "error.network"],
    ["unauthorized", "error.generic"],
    ["internal", "error.generic"],
  ])("%s shows %s", async (code, key) => {
    await freshPage();
    expect(errorText(code)).toBe(dictionaries.en[key]);
  });

  // With an own key the request never went to the Sorvane server.
  it.each([
    // mode, provider, own address, locale, the text of "network"
    ["cloud", "openai", "http://localhost:1234/v1", "en", dictionaries.en["error.network"]],
    ["cloud", "gemini", null, "vi", dictionaries.vi["error.network"]],
    ["personal", "gemini", null, "en", "Can't reach Gemini. Check your connection and try again."],
    ["personal", "anthropic", null, "vi", "Không kết nối được tới Claude. Kiểm tra mạng rồi thử lại."],
    ["personal", "openai", null, "en", "Can't reach OpenAI. Check your connection and try again."],
    ["personal", "openai", "  ", "en", "Can't reach OpenAI. Check your connection and try again."],
    [
      "personal",
      "openai",
      "http://localhost:1234/v1",
      "en",
      "Can't reach http://localhost:1234/v1. Check the API address and your connection, then try again.",
    ],
    [
      "personal",
      "openai",
      "http://localhost:1234/v1",
      "vi",
      "Không kết nối được tới http://localhost:1234/v1. Kiểm tra địa chỉ API và mạng rồi thử lại.",
    ],
    // Only the OpenAI form has an address; another provider ignores one left over.
    ["personal", "gemini", "http://localhost:1234/v1", "en", "Can't reach Gemini. Check your connection and try again."],
  ] as const)("network in %s mode with %s at %j in %s", async (mode, provider, base_url, locale, text) => {
    await freshPage();
    setUiLocale(locale);
    aiSummaryStore.set({ mode, provider, base_url });
    expect(errorText("network")).toBe(text);
    expect(errorText("rate_limited")).toBe(dictionaries[locale]["error.rate_limited"]);
  });
});

describe("language names", () => {
  it("names a code in the interface locale and upper-cases its first letter", async () => {
    await freshPage();
    expect(languageName("de")).toBe("German");
    setUiLocale("vi");
    expect(languageName("de")).toBe("Tiếng Đức");
    // No name: the code itself, first letter upper-cased.
    expect(languageName("xx")).toBe("Xx");
  });

  it("keeps a code the service refuses unchanged", async () => {
    await freshPage();
    expect(languageName("not a code")).toBe("not a code");
  });

  it("sorts by name with the interface locale's collation", async () => {
    await freshPage();
    setUiLocale("vi");
    // Code-unit order would put "Tiếng Ý" (it) before "Tiếng Đức" (de).
    expect(sortLanguages(["it", "de", "en"])).toEqual(["en", "de", "it"]);
    setUiLocale("en");
    expect(sortLanguages(["it", "de", "en"])).toEqual(["en", "de", "it"]);
    const codes = ["vi", "ja"];
    sortLanguages(codes);
    expect(codes).toEqual(["vi", "ja"]);
  });
});
