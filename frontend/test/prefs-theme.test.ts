import { defaultPrefs, prefsStore, updatePrefs } from "../src/prefs";
import { applyTheme } from "../src/theme";
import { fakeColorScheme, freshPage, settle } from "./mock-bridge";

const theme = () => document.documentElement.dataset.theme;

describe("update preferences", () => {
  it("keeps the reply of the latest save when replies come back reversed", async () => {
    const bridge = (await freshPage()).hold("set_prefs");
    const first = updatePrefs({ font_size: 14 });
    const second = updatePrefs({ target_lang: "ja" });
    const [a, b] = bridge.heldFor("set_prefs");
    // Each save sends the whole merged record.
    expect(b.args.prefs).toEqual({ ...defaultPrefs(), font_size: 14, target_lang: "ja" });
    b.resolve({ ...defaultPrefs(), font_size: 14, target_lang: "ja", recent_targets: ["ja"] });
    a.resolve({ ...defaultPrefs(), font_size: 14, recent_targets: ["vi"] });
    await Promise.all([first, second]);
    expect(prefsStore.get().recent_targets).toEqual(["ja"]);
    expect(prefsStore.get().target_lang).toBe("ja");
  });

  it("keeps the merged record when the save fails, and takes a later reply", async () => {
    const bridge = (await freshPage()).fail("set_prefs");
    await updatePrefs({ speech_rate: 150 });
    expect(prefsStore.get()).toEqual({ ...defaultPrefs(), speech_rate: 150 });
    bridge.on("set_prefs", (args: Record<string, unknown>) => ({ ...(args.prefs as object), speech_rate: 200 }));
    await updatePrefs({ save_history: false });
    expect(prefsStore.get()).toMatchObject({ speech_rate: 200, save_history: false });
  });

  it("applies the theme at once and not again from the reply", async () => {
    fakeColorScheme(false);
    const bridge = (await freshPage()).hold("set_prefs");
    const saving = updatePrefs({ theme: "light" });
    expect(theme()).toBe("light");
    bridge.heldFor("set_prefs")[0].resolve({ ...defaultPrefs(), theme: "dark" });
    await saving;
    expect(theme()).toBe("light");
    expect(prefsStore.get().theme).toBe("dark");
  });
});

describe("apply theme", () => {
  beforeEach(async () => {
    await freshPage();
  });

  it("follows the system while the mode is system", async () => {
    const system = fakeColorScheme(true);
    applyTheme("system");
    expect(theme()).toBe("light");
    system.set(false);
    await settle();
    expect(theme()).toBe("dark");
  });

  it("ignores the system for a fixed mode", () => {
    const system = fakeColorScheme(true);
    applyTheme("system");
    applyTheme("dark");
    system.set(true);
    expect(theme()).toBe("dark");
    applyTheme("light");
    system.set(false);
    expect(theme()).toBe("light");
  });

  it("counts anything but a light system as dark, also without matchMedia", () => {
    // jsdom has no matchMedia of its own.
    (window as { matchMedia?: unknown }).matchMedia = undefined;
    applyTheme("system");
    expect(theme()).toBe("dark");
    applyTheme("sepia");
    expect(theme()).toBe("dark");
  });
});
