import { startUp } from "../src/app";
import { uiLocale } from "../src/i18n";
import { defaultPrefs, prefsStore } from "../src/prefs";
import { fakeColorScheme, freshPage, settle, type MockBridge } from "./mock-bridge";
import { app } from "./view-helpers";

const root = () => document.documentElement;
const view = () => app().querySelector("[data-view]")?.getAttribute("data-view");

const storedPrefs = { ...defaultPrefs(), theme: "light", target_lang: "en", font_size: 18 };

function answerAll(bridge: MockBridge, done = false) {
  return bridge.on("get_locale", "vi").on("get_prefs", storedPrefs).on("get_onboarding_done", done);
}

describe("start-up", () => {
  beforeEach(() => {
    fakeColorScheme(false);
  });

  it("uses all three replies when all arrive", async () => {
    const bridge = answerAll(await freshPage());
    await startUp(app());
    expect(uiLocale()).toBe("vi");
    expect(root().lang).toBe("vi");
    expect(prefsStore.get()).toEqual(storedPrefs);
    expect(root().dataset.theme).toBe("light");
    expect(view()).toBe("onboarding");
    expect(bridge.callsOf("get_locale")).toHaveLength(1);
  });

  it("shows the translate view once the onboarding is done", async () => {
    answerAll(await freshPage(), true);
    await startUp(app());
    expect(view()).toBe("translate");
  });

  it.each(["get_locale", "get_prefs", "get_onboarding_done"])(
    "uses none of the replies when %s fails",
    async (failing) => {
      const bridge = answerAll(await freshPage()).fail(failing);
      await startUp(app());
      expect(uiLocale()).toBe("en");
      expect(prefsStore.get()).toEqual(defaultPrefs());
      // "system" with a dark system setting.
      expect(root().dataset.theme).toBe("dark");
      expect(view()).toBe("translate");
      expect(bridge.callsOf("get_prefs")).toHaveLength(1);
    },
  );

  it("keeps English for a locale without a dictionary", async () => {
    answerAll(await freshPage()).on("get_locale", "fr");
    await startUp(app());
    expect(uiLocale()).toBe("en");
    expect(root().lang).toBe("en");
  });

  it("follows locale-changed in every window", async () => {
    const bridge = answerAll(await freshPage("bubble"), true).on("get_locale", "en");
    await startUp(app());
    const label = () => app().querySelector("button.bubble")!.getAttribute("aria-label");
    const english = label();
    bridge.emit("locale-changed", "vi");
    await settle();
    expect(root().lang).toBe("vi");
    expect(label()).not.toBe(english);
    bridge.emit("locale-changed", "xx");
    await settle();
    expect(root().lang).toBe("vi");
  });
});

describe("view by window label", () => {
  it.each([
    ["popup", "popup", true],
    ["bubble", "bubble", true],
    ["main", "translate", false],
    ["settings", "translate", false],
    ["", "translate", false],
  ])("label %j shows the %s view", async (label, expected, transparent) => {
    answerAll(await freshPage(label), true);
    await startUp(app());
    expect(view()).toBe(expected);
    expect(root().classList.contains("popup")).toBe(transparent);
  });

  it("treats an unreadable label as main", async () => {
    const bridge = answerAll(await freshPage(), true);
    Object.defineProperty(bridge, "label", {
      get() {
        throw new Error("gone");
      },
    });
    await startUp(app());
    expect(view()).toBe("translate");
  });

  it("still starts when listening fails", async () => {
    const bridge = answerAll(await freshPage("popup"), true);
    bridge.listen = () => Promise.reject(new Error("no events"));
    await startUp(app());
    expect(view()).toBe("popup");
  });
});
