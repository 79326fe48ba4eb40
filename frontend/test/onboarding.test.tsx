import { dictionaries, uiLocale } from "../src/i18n";
import { prefsStore } from "../src/prefs";
import { Onboarding } from "../src/views/onboarding";
import { freshPage, type MockBridge } from "./mock-bridge";
import { $, button, click, draw, maybe, rejectHeld, resolveHeld, send, wait } from "./view-helpers";

const en = dictionaries.en;

async function drawGuide(platform = "linux", setup: (b: MockBridge) => void = () => undefined) {
  const bridge = (await freshPage("main", platform))
    .on("list_languages", ["en", "vi", "ja", "it", "zh-Hans", "zh-Hant", "de"])
    .on("set_locale", null)
    .on("ai_cancel", null)
    .on("get_permissions", { accessibility: false, screen_recording: false })
    .on("set_prefs", (a: Record<string, unknown>) => a.prefs)
    .hold("ai_run");
  setup(bridge);
  let finished = 0;
  await draw(() => <Onboarding onFinish={() => finished++} />);
  return { bridge, finished: () => finished };
}

const step = () => Number($(".onboarding").dataset.step);
const stepButton = (n: number) => document.querySelectorAll<HTMLButtonElement>(".step")[n - 1];
const next = () => click(button(en["onb.next"]));
const back = () => click($(".back"));
const other = () => $(".other-language select") as HTMLSelectElement;

describe("onboarding: navigation", () => {
  it.each([
    // platform, the steps Next walks through, the bar's labels
    ["linux", [1, 2, 4], ["onb.step1", "onb.step2", "onb.step4"]],
    ["windows", [1, 2, 4], ["onb.step1", "onb.step2", "onb.step4"]],
    ["macos", [1, 2, 3, 4], ["onb.step1", "onb.step2", "onb.step3", "onb.step4"]],
  ])("on %s Next visits %j and Back walks them back", async (platform, steps, labels) => {
    await drawGuide(platform);
    expect([...document.querySelectorAll(".step-label")].map((l) => l.textContent)).toEqual(labels.map((k) => en[k]));
    const visited = [step()];
    while (step() < 4) {
      await next();
      visited.push(step());
    }
    expect(visited).toEqual(steps);
    const of = `Step ${steps.length} of ${steps.length}`;
    expect($(".steps").getAttribute("aria-label")).toBe(of);
    expect($(".onb-small").textContent).toBe(of);
    expect(stepButton(steps.length).getAttribute("aria-current")).toBe("step");
    const backs = [];
    while (step() > 1) {
      await back();
      backs.push(step());
    }
    expect(backs).toEqual(steps.slice(0, -1).reverse());
  });

  it("on a PC shows and numbers only the steps it visits", async () => {
    await drawGuide("linux");
    const dots = () => [...document.querySelectorAll(".step-dot")].map((d) => (d.querySelector("svg") ? "✓" : d.textContent));
    expect(dots()).toEqual(["1", "2", "3"]);
    await next();
    expect($(".onb-small").textContent).toBe("Step 2 of 3");
    expect(stepButton(3).disabled).toBe(true);
    await next();
    // Only the steps passed are ticked; the permission step was never shown.
    expect(dots()).toEqual(["✓", "✓", "3"]);
    expect([...document.querySelectorAll(".step-line.done")]).toHaveLength(2);
    expect(document.querySelectorAll(".step")).toHaveLength(3);
    await click(stepButton(2));
    expect(step()).toBe(2);
    expect($(".steps").getAttribute("aria-label")).toBe("Step 2 of 3");
  });

  it("hides Back on step 1, and Skip there finishes keeping the chosen language", async () => {
    const { bridge, finished } = await drawGuide();
    expect($(".back").getAttribute("aria-hidden")).toBe("true");
    expect($(".back").tabIndex).toBe(-1);
    await back();
    expect(step()).toBe(1);
    await click(button("Tiếng Việt" + "Xin chào"));
    expect(bridge.callsOf("set_locale").map((c) => c.args)).toEqual([{ locale: "vi" }]);
    await click(button(dictionaries.vi["onb.skip"]));
    expect(finished()).toBe(1);
    expect(uiLocale()).toBe("vi");
  });

  it("switches the interface language back when set_locale fails", async () => {
    const { bridge } = await drawGuide("linux", (b) => b.hold("set_locale"));
    await click(button("Tiếng Việt" + "Xin chào"));
    expect(uiLocale()).toBe("vi");
    await rejectHeld(bridge.heldFor("set_locale")[0], "disk full");
    expect(uiLocale()).toBe("en");
  });
});

describe("onboarding: target language", () => {
  it("shows a target off the grid in the highlighted select, and a tile puts the select back", async () => {
    const { bridge } = await drawGuide("linux", () => prefsStore.set({ ...prefsStore.get(), target_lang: "it" }));
    await next();
    expect(other().value).toBe("it");
    expect($(".other-language").classList.contains("chosen")).toBe(true);
    // The grid's languages are not offered again; the other Chinese is.
    expect([...other().options].map((o) => o.value)).toEqual(["", "it", "zh-Hant"]);
    expect(maybe("[role=radio][aria-checked=true]", $(".tiles"))).toBeNull();

    await click(button("日本語" + "Japanese"));
    expect(bridge.callsOf("set_prefs").at(-1)?.args.prefs).toMatchObject({ target_lang: "ja" });
    expect(other().value).toBe("");
    expect($(".other-language").classList.contains("chosen")).toBe(false);
    expect(shownTile()).toBe("日本語Japanese");
  });
});

const shownTile = () => $("[role=radio][aria-checked=true]").textContent;

describe("onboarding: the try", () => {
  it.each([
    ["en", en["onb.sampleForEnglish"]],
    ["ja", en["onb.sample"]],
  ])("with target %s translates its sample from auto", async (target, sample) => {
    const { bridge } = await drawGuide("linux", () => prefsStore.set({ ...prefsStore.get(), target_lang: target }));
    await next();
    await next();
    await click(button(en["onb.tryButton"]));
    expect(bridge.heldFor("ai_run")[0].wire).toMatchObject({ task: "translate", text: sample, sourceLang: "auto", targetLang: target });
  });

  it("streams the result, shows an error as the generic text, and can try again", async () => {
    const { bridge } = await drawGuide();
    await next();
    await next();
    expect($(".try-result").textContent).toContain(en["onb.tryDesc"]);
    await click(button(en["onb.tryButton"]));
    expect(button(en["onb.tryButton"]).disabled).toBe(true);
    const [first] = bridge.heldFor("ai_run");
    await send(bridge, first, { kind: "started", detected: "en", target: "vi" }, { kind: "delta", text: "Đội" });
    expect($(".try-result .output").textContent).toBe("Đội");
    await send(bridge, first, { kind: "error", code: "network" });
    await resolveHeld(first);
    expect($(".try-result .output").textContent).toBe(en["error.generic"]);
    expect(button(en["onb.tryButton"]).disabled).toBe(false);
    await click(button(en["onb.tryButton"]));
    expect(bridge.heldFor("ai_run")).toHaveLength(2);
  });

  it("cancels a running try and clears it when the target changes", async () => {
    const { bridge } = await drawGuide();
    await next();
    await next();
    await click(button(en["onb.tryButton"]));
    const [first] = bridge.heldFor("ai_run");
    await send(bridge, first, { kind: "delta", text: "nửa" });
    await back();
    await click(button("Deutsch" + "German"));
    expect(bridge.callsOf("ai_cancel").map((c) => c.args)).toEqual([{ requestId: 1 }]);
    await send(bridge, first, { kind: "delta", text: " muộn" });
    await next();
    expect($(".try-result").textContent).toContain(en["onb.tryDesc"]);
  });

  it("finishing cancels a running try", async () => {
    const { bridge, finished } = await drawGuide();
    await next();
    await next();
    await click(button(en["onb.tryButton"]));
    await click(button(en["onb.finish"]));
    expect(bridge.callsOf("ai_cancel")).toHaveLength(1);
    expect(finished()).toBe(1);
  });

  it.each([
    // platform, the caps of the six shortcuts, the tray hint
    ["linux", "↵ | esc | Ctrl , | Shift Ctrl 1 | Ctrl C C | Shift Ctrl 2", "onb.trayHint@win"],
    ["windows", "↵ | esc | Ctrl , | Shift Ctrl 1 | Ctrl C C | Shift Ctrl 2", "onb.trayHint@win"],
    ["macos", "↵ | esc | ⌘ , | ⇧ ⌘ 1 | ⌘ C C | ⇧ ⌘ 2", "onb.trayHint"],
  ])("on %s shows the keys the keyboard has, and the tray hint of the platform", async (platform, caps, hint) => {
    await drawGuide(platform);
    while (step() < 4) await next();
    const shown = [...document.querySelectorAll(".keys .caps")].map((c) =>
      [...c.querySelectorAll("kbd")].map((k) => k.textContent).join(" "),
    );
    expect(shown.join(" | ")).toBe(caps);
    expect(document.body.textContent).toContain(en[hint]);
  });
});

describe("onboarding: permissions (macOS)", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("polls at once and every 1500 ms while the step shows, keeping the last reply on failure", async () => {
    vi.useFakeTimers();
    const { bridge } = await drawGuide("macos");
    await next();
    await next();
    expect(bridge.callsOf("get_permissions")).toHaveLength(1);
    expect(maybe(".granted")).toBeNull();
    bridge.on("get_permissions", { accessibility: true, screen_recording: false });
    await wait(1500);
    expect(document.querySelectorAll(".granted")).toHaveLength(1);
    bridge.fail("get_permissions");
    await wait(1500);
    expect(bridge.callsOf("get_permissions")).toHaveLength(3);
    expect(document.querySelectorAll(".granted")).toHaveLength(1);

    bridge.on("request_permission", null);
    await click(button(en["onb.grant"]));
    expect(bridge.callsOf("request_permission").map((c) => c.args)).toEqual([{ permission: "screen_recording" }]);

    await next();
    await wait(4500);
    expect(bridge.callsOf("get_permissions")).toHaveLength(3);
  });
});
