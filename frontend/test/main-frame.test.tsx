import { dictionaries } from "../src/i18n";
import { MainFrame } from "../src/views/main-frame";
import { freshPage, type MockBridge } from "./mock-bridge";
import { $, button, click, draw, emit, maybe, press, typeInto } from "./view-helpers";

const en = dictionaries.en;

async function drawFrame(onboarding: boolean, platform = "linux", setup: (b: MockBridge) => void = () => undefined) {
  const bridge = (await freshPage("main", platform))
    .on("list_languages", ["en", "vi", "ja"])
    .on("take_pending_link_text", null)
    .on("set_onboarding_done", null)
    .on("history_list", [
      { id: 7, created_at: Date.now(), task: "rewrite", source: "en", target: "vi", input: "from history", output: "kết quả", model: "m" },
    ])
    .on("set_prefs", (a: Record<string, unknown>) => a.prefs)
    .hold("ai_run");
  setup(bridge);
  await draw(() => <MainFrame onboarding={onboarding} />);
  return bridge;
}

const shown = () =>
  [...document.querySelectorAll(".main-frame > [data-view]")].filter((e) => !(e as HTMLElement).hidden).map((e) => e.getAttribute("data-view"));

describe("main frame", () => {
  it("ignores the overlay events and keys during the onboarding, then opens the text a deep link left", async () => {
    const bridge = await drawFrame(true);
    await emit(bridge, "open-settings", null);
    await emit(bridge, "open-history", null);
    const key = await press(document.body, ",", { ctrlKey: true });
    await press(document.body, "y", { ctrlKey: true });
    expect(key.defaultPrevented).toBe(false);
    expect(shown()).toEqual(["onboarding"]);
    expect(bridge.callsOf("take_pending_link_text")).toHaveLength(0);

    bridge.on("take_pending_link_text", "waiting text");
    await click(button(en["onb.skip"]));
    expect(bridge.callsOf("set_onboarding_done").map((c) => c.args)).toEqual([{ done: true }]);
    expect(shown()).toEqual(["translate"]);
    expect(bridge.heldFor("ai_run")[0].wire).toMatchObject({ text: "waiting text" });
  });

  it("opens the overlays by key and event over a translate view that keeps its input", async () => {
    const bridge = await drawFrame(false);
    await typeInto($("textarea") as HTMLTextAreaElement, "kept");
    const key = await press(document.body, "y", { ctrlKey: true });
    expect(key.defaultPrevented).toBe(true);
    expect(shown()).toEqual(["history"]);
    await press(document.body, ",", { ctrlKey: true });
    expect(shown()).toEqual(["settings"]);
    await emit(bridge, "open-history", null);
    expect(shown()).toEqual(["history"]);
    await emit(bridge, "open-translation", "x");
    expect(shown()).toEqual(["translate"]);
    await emit(bridge, "open-settings", null);
    await press(document.body, "y", { metaKey: true });
    expect(shown()).toEqual(["settings"]);
    await emit(bridge, "open-history", null);
    await press(document.body, "Escape");
    expect(shown()).toEqual(["translate"]);
  });

  it("leaves the settings overlay through its Done button", async () => {
    const bridge = await drawFrame(false);
    await emit(bridge, "open-settings", null);
    expect(shown()).toEqual(["settings"]);
    await click(button(en["settings.done"]));
    expect(shown()).toEqual(["translate"]);
  });

  it("reopens a picked history row in the translate view", async () => {
    const bridge = await drawFrame(false);
    await press(document.body, "y", { ctrlKey: true });
    await click($(".row-open"));
    expect(shown()).toEqual(["translate"]);
    expect(($("textarea") as HTMLTextAreaElement).value).toBe("from history");
    expect($(".output").textContent).toBe("kết quả");
    expect($("#task-rewrite").getAttribute("aria-selected")).toBe("true");
    expect(bridge.heldFor("ai_run")).toHaveLength(0);
  });

  it.each([
    ["linux", false, null],
    ["macos", false, ""],
    ["macos", true, en["history.title"]],
  ])("on %s (history open: %s) the header's subtitle is %j", async (platform, history, subtitle) => {
    await drawFrame(false, platform);
    if (history) await press(document.body, "y", { metaKey: true });
    if (subtitle === null) expect(maybe(".window-header")).toBeNull();
    else expect(maybe(".brand-sub")?.textContent ?? "").toBe(subtitle ? "· " + subtitle : "");
  });
});
