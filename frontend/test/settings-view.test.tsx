import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { aiSummaryStore } from "../src/ai";
import { dictionaries, setUiLocale, uiLocale, uiText } from "../src/i18n";
import { prefsStore } from "../src/prefs";
import type { AiSettingsView, RunningApp } from "../src/types";
import { appDisplayName, speechRateText } from "../src/views/settings-model";
import { SettingsView } from "../src/views/settings-view";
import type { SettingsTab } from "../src/views/translate-view";
import { freshPage, type MockBridge } from "./mock-bridge";
import { $, app, button, click, draw, flush, maybe, press, rejectHeld, resolveHeld, shownText, typeInto, wait } from "./view-helpers";

const en = dictionaries.en;
const viTexts = dictionaries.vi;

function aiRecord(extra: Partial<AiSettingsView> = {}): AiSettingsView {
  return {
    mode: "personal",
    provider: "openai",
    model: "gpt-x",
    base_url: "https://proxy.example/v1",
    saved_keys: [],
    default_models: { openai: "gpt-default", gemini: "gemini-default", anthropic: "claude-default" },
    ...extra,
  };
}

let openTab: (tab: SettingsTab) => void = () => undefined;

function Host({ first, onClose, onReplay }: { first: SettingsTab; onClose: () => void; onReplay: () => void }) {
  const [tab, setTab] = useState(first);
  openTab = setTab;
  return <SettingsView tab={tab} onTabChange={setTab} onClose={onClose} onReplayOnboarding={onReplay} />;
}

// The native side as the settings find it; `setup` changes single answers.
async function drawSettings(tab: SettingsTab = "general", setup: (b: MockBridge) => void = () => undefined, platform = "linux") {
  const bridge = (await freshPage("main", platform))
    .on("set_prefs", (a: Record<string, unknown>) => a.prefs)
    .on("set_locale", null)
    .on("get_show_in_dock", true)
    .on("set_show_in_dock", null)
    .on("get_autostart", "off")
    .on("set_autostart", (a: Record<string, unknown>) => (a.enabled ? "on" : "off"))
    .on("sv|app_version", "1.0.0")
    .on("update_status", null)
    .on("update_install", null)
    .on("history_clear", null)
    .on("get_usage", { used_today: 3, daily_limit: 50 })
    .on("get_ai_settings", () => aiRecord())
    .on("set_ai_settings", null)
    .on("set_api_key", null)
    .on("test_api_key", "  Xin chào \n")
    .on("get_device_id", "dev-123")
    .on("popup_copy", null)
    .on("list_running_apps", []);
  setup(bridge);
  let closed = 0;
  let replayed = 0;
  await draw(() => <Host first={tab} onClose={() => closed++} onReplay={() => replayed++} />);
  return { bridge, closed: () => closed, replayed: () => replayed };
}

async function showTab(tab: SettingsTab) {
  await act(() => openTab(tab));
  await flush();
}

const lastPrefs = (b: MockBridge) => b.callsOf("set_prefs").at(-1)?.args.prefs as Record<string, unknown>;
const lastAi = (b: MockBridge) => b.callsOf("set_ai_settings").at(-1)?.args.ai;
const switchOf = (key: string) => $(`[role=switch][aria-label="${uiText(key)}"]`) as HTMLButtonElement;
const sliderOf = (label: string) => $(`input[type=range][aria-label="${label}"]`) as HTMLInputElement;
const keyField = () => $("input[type=password]") as HTMLInputElement;
const fieldOf = (label: string) => {
  const field = [...document.querySelectorAll(".field")].find((f) => f.querySelector(".field-label")?.textContent === label);
  return (field?.querySelector("input") as HTMLInputElement | undefined) ?? null;
};
const status = () => $(".key-status").textContent;
const cards = () => [...document.querySelectorAll<HTMLElement>(".radio-card")];

async function change(el: HTMLInputElement | HTMLSelectElement, value: string) {
  await act(() => {
    el.value = value;
    el.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await flush();
}

describe("settings: frame", () => {
  it("opens tabs through the tab list, and Done and Escape close", async () => {
    const { closed } = await drawSettings();
    const tabs = [...document.querySelectorAll("[role=tablist] [role=tab]")];
    expect($("[role=tablist]").getAttribute("aria-label")).toBe(en["settings.title"]);
    expect(tabs.map((t) => [shownText(t), t.getAttribute("aria-selected")])).toEqual([
      [en["settings.tabGeneral"], "true"],
      [en["settings.tabAi"], "false"],
      [en["settings.tabAbout"], "false"],
    ]);
    await click(tabs[2]);
    expect($("[data-view=settings]").dataset.tab).toBe("about");
    expect(tabs[2].getAttribute("aria-selected")).toBe("true");
    await click(button(en["settings.done"]));
    await press(document.body, "Escape");
    expect(closed()).toBe(2);
  });
});

describe("settings: changes not saved", () => {
  const notice = () => maybe(".settings-not-saved");

  it.each([
    ["not_read", "not a regular file"],
    ["not_written", "settings.json.tmp: Is a directory"],
  ] as const)("says so and why, in either language (%s)", async (reason, detail) => {
    const { bridge } = await drawSettings("general", (b) => b.on("settings_status", { saved: false, reason, detail }));
    expect(bridge.callsOf("settings_status")).toHaveLength(1);
    expect(notice()?.getAttribute("role")).toBe("alert");
    expect($(".settings-not-saved .reason").textContent).toBe(en[`settings.notSaved.${reason}`]);
    expect($(".settings-not-saved .detail").textContent).toBe(detail);
    await act(() => setUiLocale("vi"));
    expect($(".settings-not-saved .reason").textContent).toBe(viTexts[`settings.notSaved.${reason}`]);
  });

  it("shows nothing while changes are saved or when the status cannot be read", async () => {
    await drawSettings("general", (b) => b.on("settings_status", { saved: true, reason: null, detail: null }));
    expect(notice()).toBeNull();
    await drawSettings("general", (b) => b.fail("settings_status"));
    expect(notice()).toBeNull();
  });

  it("asks again when a change is not saved, and drops the notice once one is", async () => {
    let status: unknown = { saved: true, reason: null, detail: null };
    const { bridge } = await drawSettings("general", (b) =>
      b.on("settings_status", () => status).hold("set_prefs"),
    );
    expect(notice()).toBeNull();
    status = { saved: false, reason: "not_written", detail: "settings.json.tmp: Is a directory" };
    await click(button(en["settings.themeLight"]));
    await rejectHeld(bridge.heldFor("set_prefs")[0], "settings.json.tmp: Is a directory");
    expect(notice()).not.toBeNull();
    status = { saved: true, reason: null, detail: null };
    await click(button(en["settings.themeDark"]));
    await resolveHeld(bridge.heldFor("set_prefs")[1], lastPrefs(bridge));
    expect(notice()).toBeNull();
  });

  it("keeps the language the native side put in force when its save fails", async () => {
    const { bridge } = await drawSettings("general", (b) => b.hold("set_locale").on("get_locale", "vi"));
    await change($("select[aria-label='" + en["settings.uiLanguage"] + "']") as HTMLSelectElement, "vi");
    await rejectHeld(bridge.heldFor("set_locale")[0], "settings.json cannot be read (not a regular file)");
    expect(uiLocale()).toBe("vi");
  });
});

describe("settings: general tab", () => {
  it("stores each control's field at once through the preferences", async () => {
    const { bridge } = await drawSettings();
    await click(button(en["settings.themeLight"]));
    expect(lastPrefs(bridge).theme).toBe("light");
    expect(document.documentElement.dataset.theme).toBe("light");
    await typeInto(sliderOf(en["settings.fontSize"]), "18");
    expect(lastPrefs(bridge).font_size).toBe(18);
    await typeInto(sliderOf(en["settings.bubbleDelay"]), "300");
    expect(lastPrefs(bridge).bubble_delay).toBe(300);
    expect($(".bubble-options").textContent).toContain("300 ms");
    for (const key of ["settings.saveHistory", "settings.doubleCopy", "settings.ocrCopy", "settings.bubble"]) {
      await click(switchOf(key));
    }
    expect(lastPrefs(bridge)).toMatchObject({ save_history: false, double_copy: false, ocr_copy: false, bubble: false });
    expect($(".bubble-options").classList.contains("dimmed")).toBe(true);
    await click(button(en["settings.bubbleStyleIcon"]));
    expect(lastPrefs(bridge).bubble_style).toBe("icon");
    expect(bridge.callsOf("set_prefs")).toHaveLength(8);
  });

  it.each([
    // label, min, max, step, value, its fill
    ["settings.fontSize", "12", "20", "1", 14, "25%"],
    ["settings.speechRate", "50", "200", "10", 200, "100%"],
    ["settings.bubbleDelay", "0", "1000", "50", 150, "15%"],
  ])("%s slides from %s to %s in steps of %s and fills its track", async (key, min, max, step, value, fill) => {
    await drawSettings();
    await act(() => prefsStore.set({ ...prefsStore.get(), font_size: 14, speech_rate: 200 }));
    const slider = sliderOf(en[key]);
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual([min, max, step, String(value)]);
    expect(slider.style.getPropertyValue("--fill")).toBe(fill);
  });

  it.each([
    [50, "0.5×"],
    [100, "1.0×"],
    [150, "1.5×"],
    [200, "2.0×"],
  ])("reading speed %i reads %s", (rate, text) => {
    expect(speechRateText(rate)).toBe(text);
  });

  it("switches the interface language at once and back when set_locale fails", async () => {
    const { bridge } = await drawSettings("general", (b) => b.hold("set_locale"));
    const select = $("select[aria-label='" + en["settings.uiLanguage"] + "']") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["Tiếng Việt", "English"]);
    await change(select, "vi");
    expect(uiLocale()).toBe("vi");
    expect($("h4").textContent).toBe(viTexts["settings.tabGeneral"]);
    await rejectHeld(bridge.heldFor("set_locale")[0], "disk full");
    expect(uiLocale()).toBe("en");
    expect(select.value).toBe("en");
  });

  it.each([
    // platform, key caps, whether the Dock row shows
    ["linux", ["Shift", "Ctrl", "1", "Shift", "Ctrl", "2"], false],
    ["windows", ["Shift", "Ctrl", "1", "Shift", "Ctrl", "2"], false],
    ["macos", ["⇧", "⌘", "1", "⇧", "⌘", "2"], true],
  ])("on %s the key caps read %j; Dock row: %s", async (platform, caps, dock) => {
    await drawSettings("general", () => undefined, platform);
    expect([...document.querySelectorAll(".keys-row kbd")].map((k) => k.textContent)).toEqual(caps);
    expect(maybe(`[aria-label="${en["settings.showInDock"]}"]`) !== null).toBe(dock);
    const texts = $(".general-tab").textContent!;
    expect(texts.includes(en["settings.trayHint@win"])).toBe(!dock);
    expect(texts.includes(en["settings.autostartDesc@win"])).toBe(!dock);
  });
});

describe("settings: delete all history", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const face = () => shownText($(".clear-history"));

  it.each([
    // steps (a click or a wait in ms), the face after them, history_clear calls
    ["one click asks", ["click"], en["history.clearConfirm"], 0],
    ["one click and 3000 ms go back", ["click", 3000], en["history.clear"], 0],
    ["two clicks within 3000 ms clear", ["click", 2999, "click"], en["history.cleared"], 1],
    ["the cleared face lasts 1500 ms", ["click", "click", 1499], en["history.cleared"], 1],
    ["then the button is back", ["click", "click", 1500], en["history.clear"], 1],
    ["a click on cleared asks again", ["click", "click", "click"], en["history.clearConfirm"], 1],
    ["asking again waits its full 3000 ms", ["click", "click", "click", 2999], en["history.clearConfirm"], 1],
  ] as const)("%s", async (_, steps, shown, clears) => {
    const { bridge } = await drawSettings();
    for (const step of steps) {
      if (step === "click") await click($(".clear-history"));
      else await wait(step);
    }
    expect(face()).toBe(shown);
    expect($(".clear-history").classList.contains("danger")).toBe(shown === en["history.clearConfirm"]);
    expect(bridge.callsOf("history_clear")).toHaveLength(clears);
  });

  it("shows cleared although history_clear fails", async () => {
    await drawSettings("general", (b) => b.fail("history_clear"));
    await click($(".clear-history"));
    await click($(".clear-history"));
    expect(face()).toBe(en["history.cleared"]);
  });
});

describe("settings: start at sign-in and Dock", () => {
  it("shows the switch off and usable when get_autostart fails", async () => {
    const { bridge } = await drawSettings("general", (b) => b.fail("get_autostart"));
    const sw = switchOf("settings.autostart");
    expect([sw.getAttribute("aria-checked"), sw.disabled]).toEqual(["false", false]);
    await click(sw);
    expect(bridge.callsOf("set_autostart").map((c) => c.args)).toEqual([{ enabled: true }]);
    expect(sw.getAttribute("aria-checked")).toBe("true");
  });

  it.each([
    // what set_autostart does, what the switch shows after it answered
    ["answers on", "on", "true"],
    ["answers off after all", "off", "false"],
    ["fails", "fail", "false"],
  ])("flips at once; when set_autostart %s it shows %s", async (_, answer, shown) => {
    const { bridge } = await drawSettings("general", (b) => b.hold("set_autostart"));
    const sw = switchOf("settings.autostart");
    await click(sw);
    expect(sw.getAttribute("aria-checked")).toBe("true");
    const held = bridge.heldFor("set_autostart")[0];
    if (answer === "fail") await rejectHeld(held);
    else await resolveHeld(held, answer);
    expect(sw.getAttribute("aria-checked")).toBe(shown);
  });

  it("is disabled while its state loads", async () => {
    await drawSettings("general", (b) => b.hold("get_autostart").hold("get_show_in_dock"), "macos");
    expect(switchOf("settings.autostart").disabled).toBe(true);
    expect(switchOf("settings.showInDock").disabled).toBe(true);
  });

  it("puts the Dock switch back when set_show_in_dock fails", async () => {
    const { bridge } = await drawSettings("general", (b) => b.hold("set_show_in_dock"), "macos");
    const sw = switchOf("settings.showInDock");
    expect(sw.getAttribute("aria-checked")).toBe("true");
    await click(sw);
    expect(bridge.heldFor("set_show_in_dock")[0].args).toEqual({ show: false });
    expect(sw.getAttribute("aria-checked")).toBe("false");
    await rejectHeld(bridge.heldFor("set_show_in_dock")[0]);
    expect(sw.getAttribute("aria-checked")).toBe("true");
  });
});

describe("settings: excluded applications", () => {
  const running: RunningApp[] = [
    { bundle_id: "firefox-esr", name: "Firefox ESR" },
    { bundle_id: "mlterm", name: "MLTerm" },
    { bundle_id: "code", name: "Code" },
  ];
  const addSelect = () => $(`select[aria-label="${en["settings.bubbleExcluded"]}"]`) as HTMLSelectElement;
  const chips = () => [...document.querySelectorAll(".chip-name")].map((c) => c.textContent);

  it.each([
    // identity, the running list, its display name
    ["mlterm", running, "MLTerm"],
    // a program of the table keeps its own spelling while it runs
    ["xterm", [{ bundle_id: "xterm", name: "Xterm" }], "XTerm"],
    ["urxvtd", [], "URxvt daemon"],
    ["gnome-terminal-server", [], "GNOME Terminal"],
    ["wezterm-gui", [], "WezTerm"],
    ["com.apple.Terminal", [], "Terminal"],
    ["com.googlecode.iterm2", [], "iTerm2"],
    ["org.gnome.Terminal", [], "Terminal"],
    ["python3.11", [], "Python3.11"],
    ["firefox.exe", [], "Firefox"],
    ["setup.exe.exe", [], "Setup"],
    ["ßtool", [], "SStool"],
    [".exe", [], ".exe"],
    ["éditeur", [{ bundle_id: "éditeur", name: "" }], "Éditeur"],
  ] as const)("%s is shown as %s", (id, apps, name) => {
    expect(appDisplayName(id, apps)).toBe(name);
  });

  const options = () => [...addSelect().options].map((o) => [o.value, o.textContent, o.disabled]);
  const focusList = async (focused: boolean) => {
    await act(() => void addSelect().dispatchEvent(new FocusEvent(focused ? "focus" : "blur")));
    await flush();
  };

  it("offers the running applications not yet excluded from its first opening", async () => {
    const { bridge } = await drawSettings("general", (b) => {
      b.on("list_running_apps", running);
      prefsStore.set({ ...prefsStore.get(), bubble_excluded: ["mlterm", "org.gnome.Terminal"] });
    });
    // There before the list is first pressed: the native list that opens
    // on the press shows what the page holds then.
    expect(bridge.callsOf("list_running_apps")).toHaveLength(1);
    expect(options()).toEqual([
      ["", en["settings.bubbleAddApp"], true],
      ["firefox-esr", "Firefox ESR", false],
      ["code", "Code", false],
    ]);
    // A running application's own name wins over the rule.
    expect(chips()).toEqual(["MLTerm", "Terminal"]);

    await change(addSelect(), "code");
    expect(lastPrefs(bridge).bubble_excluded).toEqual(["mlterm", "org.gnome.Terminal", "code"]);
    expect(addSelect().value).toBe("");
    await click($(`.chip-remove[aria-label="${en["settings.bubbleRemoveApp"]}"]`));
    expect(lastPrefs(bridge).bubble_excluded).toEqual(["org.gnome.Terminal", "code"]);

    // A failed reload (a native side without the command) keeps the list.
    bridge.fail("list_running_apps", "unknown command: list_running_apps");
    await act(() => void addSelect().dispatchEvent(new MouseEvent("mousedown")));
    await flush();
    expect([...addSelect().options].map((o) => o.value)).toEqual(["", "firefox-esr", "mlterm"]);
  });

  it("reloads on focus and press, and changes the entries only once the list has lost the focus", async () => {
    const { bridge } = await drawSettings("general", (b) => b.on("list_running_apps", running));
    bridge.on("list_running_apps", [{ bundle_id: "kate", name: "Kate" }]);
    await focusList(true);
    expect(bridge.callsOf("list_running_apps")).toHaveLength(2);
    // A list open on screen still shows the entries it opened with.
    expect(options().map(([v]) => v)).toEqual(["", "firefox-esr", "mlterm", "code"]);
    await focusList(false);
    expect(options().map(([v]) => v)).toEqual(["", "kate"]);
    await showTab("ai");
    await showTab("general");
    expect(bridge.callsOf("list_running_apps")).toHaveLength(3);
  });

  // Another program's name is its own text: nothing in it may break the
  // line or turn the text around it; the identity stored stays exact.
  it.each([
    ["Fire\nfox\t\tESR\r\n", "Fire fox ESR"],
    ["\u202Eexe.live", "exe.live"],
    ["bad\u202Dname\u202C", "badname"],
    ["\u202Aleft\u202B right\u202C", "left right"],
    ["\u2066iso\u2067late\u2068d\u2069", "isolated"],
    ["bell\u0007\u0000\u001b[31mred", "bell [31mred"],
    ["line\u2028para\u2029end\u0085", "line para end"],
    ["שלום", "שלום"],
  ])("shows the running name %j as %j", async (name, shown) => {
    const id = "/usr/bin/odd\n\u202Eid";
    const { bridge } = await drawSettings("general", (b) => b.on("list_running_apps", [{ bundle_id: id, name }]));
    expect(options()[1]).toEqual([id, shown, false]);
    await change(addSelect(), id);
    expect(lastPrefs(bridge).bubble_excluded).toEqual([id]);
    expect(chips()).toEqual([shown]);
  });

  it.each([
    // identity, its display name when no running name is usable
    ["\u202Eevil", "Evil"],
    ["org.example.\u202Egnp", "gnp"],
    ["\u0007\u202E", "U+0007 U+202E"],
  ])("names the identity %j by what is visible of it: %j", (id, shown) => {
    expect(appDisplayName(id, [{ bundle_id: id, name: "\u202E\n" }])).toBe(shown);
  });
});

describe("settings: loads per tab", () => {
  it("loads usage and AI settings each time the AI tab opens, and the device id for About", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.hold("get_usage"));
    expect(bridge.callsOf("get_ai_settings")).toHaveLength(1);
    expect($(".usage-text").textContent).toBe(en["settings.usageLoading"]);
    await resolveHeld(bridge.heldFor("get_usage")[0], { used_today: 7, daily_limit: 50 });
    expect($(".usage-text").textContent).toBe("7/50 used today");
    await showTab("about");
    await showTab("general");
    await showTab("ai");
    expect(bridge.callsOf("get_ai_settings")).toHaveLength(2);
    expect($(".usage-text").textContent).toBe(en["settings.usageLoading"]);
    await showTab("about");
    expect(bridge.callsOf("get_device_id")).toHaveLength(2);
    expect(bridge.callsOf("get_usage")).toHaveLength(2);
    // The open loads run once.
    for (const cmd of ["get_show_in_dock", "get_autostart", "sv|app_version", "update_status"]) {
      expect(bridge.callsOf(cmd)).toHaveLength(1);
    }
  });

  // A second visit holds the values of the first until its own reply.
  async function secondAiVisit(setup: (b: MockBridge) => void = () => undefined) {
    const drawn = await drawSettings("ai", setup);
    drawn.bridge.hold("get_ai_settings");
    await showTab("general");
    await showTab("ai");
    return drawn;
  }

  it("shows the last known AI settings as such until the new reply, and keeps a change made meanwhile", async () => {
    const { bridge } = await secondAiVisit((b) => b.on("get_ai_settings", aiRecord({ saved_keys: ["openai"] })));
    expect($(".radio-cards").classList.contains("stale")).toBe(true);
    expect($(".radio-cards").getAttribute("aria-busy")).toBe("true");
    expect([en["settings.testKey"], en["settings.removeKey"]].map((t) => button(t).disabled)).toEqual([true, true]);
    await change(fieldOf(en["settings.model"])!, " gpt-new ");
    await click(cards()[0]);
    // Nothing is stored over values that may be out of date.
    expect(bridge.callsOf("set_ai_settings")).toHaveLength(0);
    expect(aiSummaryStore.get().mode).toBe("cloud");
    // The reply was read before the change: it must not take it back.
    await resolveHeld(bridge.heldFor("get_ai_settings")[0], aiRecord({ base_url: "https://other.example/v1", saved_keys: ["openai"] }));
    expect(cards()[0].getAttribute("aria-checked")).toBe("true");
    expect($(".radio-cards").classList.contains("stale")).toBe(false);
    expect(bridge.callsOf("set_ai_settings").map((c) => c.args.ai)).toEqual([
      { mode: "cloud", provider: "openai", model: "gpt-new", base_url: "https://other.example/v1" },
    ]);
    expect(aiSummaryStore.get()).toEqual({ mode: "cloud", provider: "openai", base_url: "https://other.example/v1" });
    await click(cards()[1]);
    expect(fieldOf(en["settings.model"])!.value).toBe("gpt-new");
    expect(button(en["settings.testKey"]).disabled).toBe(false);
  });

  it("stores a change made meanwhile on the last known values when the new read fails", async () => {
    const { bridge } = await secondAiVisit();
    await click(cards()[0]);
    await rejectHeld(bridge.heldFor("get_ai_settings")[0]);
    expect(lastAi(bridge)).toEqual({ mode: "cloud", provider: "openai", model: "gpt-x", base_url: "https://proxy.example/v1" });
    expect(cards()[0].getAttribute("aria-checked")).toBe("true");
    // Still the last known values, but no longer waiting for a reply.
    expect($(".radio-cards").classList.contains("stale")).toBe(true);
    expect($(".radio-cards").getAttribute("aria-busy")).toBeNull();
    await click(cards()[1]);
    expect(lastAi(bridge)).toMatchObject({ mode: "personal" });
    await typeInto(keyField(), "sk-1");
    expect(button(en["settings.testKey"]).disabled).toBe(false);
  });

  it("keeps a key saved while the new read was out", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.hold("set_api_key"));
    await typeInto(keyField(), "sk-1");
    await click(button(en["settings.saveKey"]));
    bridge.hold("get_ai_settings");
    await showTab("general");
    await showTab("ai");
    await resolveHeld(bridge.heldFor("set_api_key")[0]);
    await resolveHeld(bridge.heldFor("get_ai_settings")[0], aiRecord({ saved_keys: [] }));
    expect(keyField().placeholder).toBe(en["settings.apiKeySaved"]);
    expect(button(en["settings.removeKey"])).toBeTruthy();
  });

  it("shows the last device id as such until the new one arrives", async () => {
    const { bridge } = await drawSettings("about");
    bridge.hold("get_device_id");
    await showTab("general");
    await showTab("about");
    expect($(".device").classList.contains("stale")).toBe(true);
    expect($(".device").getAttribute("aria-busy")).toBe("true");
    expect(button(en["settings.copyDeviceId"]).disabled).toBe(true);
    await resolveHeld(bridge.heldFor("get_device_id")[0], "dev-456");
    expect($(".device-id").textContent).toBe("Device ID: dev-456");
    expect($(".device").classList.contains("stale")).toBe(false);
    expect(button(en["settings.copyDeviceId"]).disabled).toBe(false);
  });

  it("copies the AI settings' mode and provider into the summary", async () => {
    await drawSettings("ai", (b) => b.on("get_ai_settings", aiRecord({ provider: "gemini" })));
    expect(aiSummaryStore.get()).toEqual({ mode: "personal", provider: "gemini", base_url: "https://proxy.example/v1" });
  });
});

describe("settings: cloud usage", () => {
  it.each([
    // usage reply, locale, the meter's width, the text
    [{ used_today: 3, daily_limit: 50 }, "en", "6%", "3/50 used today"],
    [{ used_today: 9, daily_limit: 0 }, "en", null, "9/0 used today"],
    [{ used_today: 80, daily_limit: 50 }, "en", "100%", "80/50 used today"],
    [{ used_today: 1234, daily_limit: 10000 }, "en", "12.34%", "1,234/10,000 used today"],
    [{ used_today: 1234, daily_limit: 10000 }, "vi", "12.34%", "1.234/10.000 lượt hôm nay"],
    ["fail", "en", null, en["settings.usageError"]],
  ] as const)("%j in %s fills %s", async (usage, locale, width, text) => {
    await drawSettings("ai", (b) => {
      if (usage === "fail") b.fail("get_usage", { code: "network", message: "down" });
      else b.on("get_usage", usage);
      setUiLocale(locale);
    });
    expect(maybe(".meter-fill")?.style.width ?? null).toBe(width);
    expect($(".usage-text").textContent).toBe(text);
  });
});

describe("settings: AI mode", () => {

  it("stores a mode from a click or a key on its card", async () => {
    const { bridge } = await drawSettings("ai");
    const [cloud, own] = cards();
    expect([cloud.getAttribute("aria-checked"), own.getAttribute("aria-checked")]).toEqual(["false", "true"]);
    await press(cloud, " ");
    expect(lastAi(bridge)).toEqual({ mode: "cloud", provider: "openai", model: "gpt-x", base_url: "https://proxy.example/v1" });
    expect(aiSummaryStore.get().mode).toBe("cloud");
    expect(maybe(".key-form")).toBeNull();
    expect($(".key-note").textContent).toBe(uiText("settings.ownKeyNote"));

    await press(own, "Enter");
    expect(lastAi(bridge)).toMatchObject({ mode: "personal" });
    expect($(".key-note").textContent).toBe(uiText("settings.ownKeyPrivacy", { provider: "OpenAI" }));
    await click(cloud);
    expect(bridge.callsOf("set_ai_settings").map((c) => (c.args.ai as { mode: string }).mode)).toEqual(["cloud", "personal", "cloud"]);
  });

  it("takes Space and Enter on the own-key card only when the card itself has the focus", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.on("get_ai_settings", aiRecord({ mode: "cloud" })));
    const own = cards()[1];
    expect(maybe(".key-form")).toBeNull();
    expect((await press(own, " ")).defaultPrevented).toBe(true);
    expect(lastAi(bridge)).toMatchObject({ mode: "personal" });
    // Typed into a field of the card, the keys stay the field's own.
    const fields = [keyField(), fieldOf(en["settings.model"])!, fieldOf(en["settings.baseUrl"])!];
    for (const field of fields) {
      for (const key of [" ", "Enter"]) {
        const event = await press(field, key);
        expect(event.defaultPrevented).toBe(field === keyField() && key === "Enter");
      }
    }
    await click(cards()[0]);
    expect((await press(own, "Enter")).defaultPrevented).toBe(true);
    expect(bridge.callsOf("set_ai_settings").map((c) => (c.args.ai as { mode: string }).mode)).toEqual(["personal", "cloud", "personal"]);
  });

  it("stores nothing before the AI settings have arrived", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.fail("get_ai_settings"));
    await click(cards()[1]);
    expect(bridge.callsOf("set_ai_settings")).toHaveLength(0);
    expect(maybe(".key-form")).toBeNull();
  });
});

describe("settings: own key", () => {
  it("tests a typed key by saving it first, then shows the trimmed reply", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.hold("test_api_key"));
    expect(button(en["settings.testKey"]).disabled).toBe(true);
    expect(keyField().placeholder).toBe(en["settings.apiKeyPlaceholder"]);
    expect(keyField().autocomplete).toBe("off");
    await typeInto(keyField(), " sk-typed ");
    await click(button(en["settings.testKey"]));
    expect(bridge.calls.filter((c) => c.cmd === "set_api_key" || c.cmd === "test_api_key").map((c) => [c.cmd, c.args])).toEqual([
      ["set_api_key", { provider: "openai", key: " sk-typed " }],
      ["test_api_key", { ai: { mode: "personal", provider: "openai", model: "gpt-x", base_url: "https://proxy.example/v1" } }],
    ]);
    expect(keyField().value).toBe("");
    expect(keyField().placeholder).toBe(en["settings.apiKeySaved"]);
    expect(status()).toBe(en["settings.testing"]);
    expect(button(en["settings.testKey"]).disabled).toBe(true);
    await resolveHeld(bridge.heldFor("test_api_key")[0], "  Xin chào \n");
    expect(status()).toBe("Key works: “Hello” → “\u2068Xin chào\u2069”");
    expect(button(en["settings.removeKey"])).toBeTruthy();
  });

  it.each([
    // how the test fails, the status text
    [{ code: "invalid_api_key", message: "401" }, en["settings.keyInvalid"]],
    // The test went to the own address, not to the Sorvane server.
    [{ code: "network", message: "down" }, "Can't reach https://proxy.example/v1. Check the API address and your connection, then try again."],
    [{ code: "no_such_code", message: "?" }, en["error.generic"]],
    ["unknown command: test_api_key", en["error.generic"]],
  ])("a test failing with %j shows %s", async (error, text) => {
    await drawSettings("ai", (b) => b.fail("test_api_key", error).on("get_ai_settings", aiRecord({ saved_keys: ["openai"] })));
    await press(keyField(), "Enter");
    expect(status()).toBe(text);
    expect($(".key-error")).toBeTruthy();
  });

  it("skips the test when the key can't be saved, and keeps the typed key", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.fail("set_api_key", "keyring locked"));
    await typeInto(keyField(), "sk-1");
    await click(button(en["settings.testKey"]));
    expect(bridge.callsOf("test_api_key")).toHaveLength(0);
    expect(status()).toBe(en["error.generic"]);
    expect(keyField().value).toBe("sk-1");
    await click(button(en["settings.saveKey"]));
    expect(status()).toBe(en["error.generic"]);
  });

  it("saves with Save, and removes a saved key", async () => {
    const { bridge } = await drawSettings("ai");
    expect(button(en["settings.saveKey"]).disabled).toBe(true);
    await typeInto(keyField(), "sk-2");
    await click(button(en["settings.saveKey"]));
    expect(status()).toBe(en["settings.keySaved"]);
    expect(bridge.callsOf("test_api_key")).toHaveLength(0);
    // With a saved key Test needs nothing typed.
    expect(button(en["settings.testKey"]).disabled).toBe(false);
    await click(button(en["settings.removeKey"]));
    expect(bridge.callsOf("set_api_key").at(-1)?.args).toEqual({ provider: "openai", key: "" });
    expect(maybe(".key-actions .ghost")).toBeNull();
    expect(status()).toBe("");
    expect(keyField().placeholder).toBe(en["settings.apiKeyPlaceholder"]);
  });

  it("clears the key, the model and the address for another provider, and drops the earlier test's answer", async () => {
    const { bridge } = await drawSettings("ai", (b) => b.hold("test_api_key").on("get_ai_settings", aiRecord({ saved_keys: ["openai"] })));
    await click(button(en["settings.testKey"]));
    await typeInto(keyField(), "half typed");
    // The chosen provider again changes nothing.
    await click(button("OpenAI"));
    expect(bridge.callsOf("set_ai_settings")).toHaveLength(0);
    expect(keyField().value).toBe("half typed");
    await click(button("Claude"));
    expect(lastAi(bridge)).toEqual({ mode: "personal", provider: "anthropic", model: "", base_url: null });
    expect(aiSummaryStore.get()).toEqual({ mode: "personal", provider: "anthropic", base_url: null });
    expect(keyField().value).toBe("");
    expect(fieldOf(en["settings.model"])!.placeholder).toBe("claude-default");
    expect(fieldOf(en["settings.model"])!.value).toBe("");
    await resolveHeld(bridge.heldFor("test_api_key")[0], "late");
    expect(status()).toBe("");
  });

  it.each([
    ["openai", true],
    ["gemini", false],
    ["anthropic", false],
  ] as const)("with %s the API address field shows: %s", async (provider, shown) => {
    await drawSettings("ai", (b) => b.on("get_ai_settings", aiRecord({ provider, base_url: null })));
    const field = fieldOf(en["settings.baseUrl"]);
    expect(field !== null).toBe(shown);
    if (field) expect(field.placeholder).toMatch(/^https:\/\/.*\/v1$/);
  });

  it("stores the model and the address trimmed, an empty address as null", async () => {
    const { bridge } = await drawSettings("ai");
    await change(fieldOf(en["settings.model"])!, "  gpt-y ");
    expect(lastAi(bridge)).toMatchObject({ model: "gpt-y" });
    await change(fieldOf(en["settings.baseUrl"])!, "   ");
    expect(lastAi(bridge)).toMatchObject({ model: "gpt-y", base_url: null });
  });
});

describe("settings: about tab", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows the version and the device id, which it copies through the clipboard command", async () => {
    const { bridge, replayed } = await drawSettings("about");
    expect($(".about-version").textContent).toBe("Version 1.0.0");
    expect($(".device-id").textContent).toBe("Device ID: dev-123");
    await click(button(en["settings.copyDeviceId"]));
    expect(bridge.callsOf("popup_copy").map((c) => c.args)).toEqual([{ text: "dev-123" }]);
    expect(maybe("button", $(".about-actions")) && button(en["result.copied"])).toBeTruthy();
    await wait(1500);
    expect(button(en["settings.copyDeviceId"])).toBeTruthy();
    await click(button(en["settings.replayOnboarding"]));
    expect(replayed()).toBe(1);
  });

  it.each([
    ["null", null],
    ["a failure", "fail"],
  ])("shows an unregistered device for %s, with no copy button", async (_, reply) => {
    await drawSettings("about", (b) => (reply === "fail" ? b.fail("get_device_id") : b.on("get_device_id", reply)));
    expect($(".device").textContent).toBe(en["settings.deviceIdNone"]);
    expect(document.body.textContent).not.toContain(en["settings.copyDeviceId"]);
  });

  it("shows nothing of the device while its id loads", async () => {
    await drawSettings("about", (b) => b.hold("get_device_id"));
    expect(maybe(".device")).toBeNull();
  });

  it("shows the install row on update-ready, and enables install again after a failure", async () => {
    const { bridge } = await drawSettings("about", (b) => b.hold("update_install"));
    expect(maybe(".update-row")).toBeNull();
    await act(() => bridge.emit("update-ready", { version: "1.2.0" }));
    await flush();
    expect($(".update-row span").textContent).toBe("Version 1.2.0 is ready.");
    const install = button(en["settings.updateInstall"]);
    await click(install);
    expect(install.disabled).toBe(true);
    await rejectHeld(bridge.heldFor("update_install")[0], "unknown command: update_install");
    expect(install.disabled).toBe(false);
  });

  it("stops listening for updates when the view closes", async () => {
    const { bridge } = await drawSettings("about");
    expect(bridge.listenerCount("update-ready")).toBe(1);
    await act(() => render(null, app()));
    expect(bridge.listenerCount("update-ready")).toBe(0);
  });

  it("shows an update the native side already holds", async () => {
    await drawSettings("about", (b) => b.on("update_status", { version: "2.0.0" }));
    expect($(".update-row span").textContent).toBe("Version 2.0.0 is ready.");
  });

  it("stays whole when the update and version commands are unknown", async () => {
    await drawSettings("about", (b) => {
      for (const cmd of ["update_status", "sv|app_version"]) b.fail(cmd, `unknown command: ${cmd}`);
    });
    expect(maybe(".update-row")).toBeNull();
    expect($(".about-version").textContent).toBe("");
    expect($(".about-tab h2").textContent).toBe("Sorvane");
  });
});
