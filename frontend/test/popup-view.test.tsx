import { dictionaries } from "../src/i18n";
import { defaultPrefs } from "../src/prefs";
import type { PopupPayload, Prefs } from "../src/types";
import { PopupView } from "../src/views/popup-view";
import { freshPage, type MockBridge } from "./mock-bridge";
import { $, button, click, DIRECTED_TEXTS, draw, emit, flush, maybe, press, rejectHeld, resolveHeld, send, shownDirection, wait } from "./view-helpers";

const en = dictionaries.en;
const storedPrefs: Prefs = { ...defaultPrefs(), source_lang: "fr", target_lang: "ja" };

async function drawPopup(setup: (b: MockBridge) => void = () => undefined) {
  const bridge = (await freshPage("popup"))
    .on("popup_take_pending", null)
    .on("get_prefs", storedPrefs)
    .on("popup_present", null)
    .on("popup_hide", null)
    .on("popup_copy", null)
    .on("popup_set_pinned", null)
    .on("popup_expand", null)
    .on("ai_cancel", null)
    .on("request_permission", null)
    .hold("ai_run");
  setup(bridge);
  await draw(() => <PopupView />);
  return bridge;
}

const payload = (text: string | null, origin: PopupPayload["origin"] = "selection", error: string | null = null) => ({ origin, text, error });
const body = () => $(".popup-body").textContent ?? "";
const footerButton = (cls: string) => $(`.popup-footer .${cls}`) as HTMLButtonElement;
const delta = (text: string) => ({ kind: "delta", text });

async function showStreamed(bridge: MockBridge, p: object, ...messages: object[]) {
  await emit(bridge, "popup-show", p);
  const run = bridge.heldFor("ai_run").at(-1)!;
  await send(bridge, run, ...messages);
  return run;
}

describe("popup view: showing", () => {
  it("presents the window once it shows the new payload, then translates it from auto to the stored target", async () => {
    let shownAtPresent = "";
    const bridge = await drawPopup((b) =>
      b.on("popup_present", () => {
        shownAtPresent = $(".popup-langs").textContent ?? "";
        return null;
      }),
    );
    await emit(bridge, "popup-show", payload("  Bonjour \n"));
    expect(shownAtPresent).toBe(`${en["lang.auto"]}Japanese`);
    const order = bridge.calls.map((c) => c.cmd);
    expect(order.indexOf("popup_present")).toBeGreaterThan(order.indexOf("get_prefs"));
    expect(order.indexOf("ai_run")).toBeGreaterThan(order.indexOf("popup_present"));
    // Untrimmed, from auto whatever the stored source, to the stored target.
    expect(bridge.heldFor("ai_run")[0].wire).toMatchObject({ task: "translate", text: "  Bonjour \n", sourceLang: "auto", targetLang: "ja" });
  });

  it("streams the result, and a cached one carries no marker", async () => {
    const bridge = await drawPopup();
    await showStreamed(bridge, payload("Bonjour"), { kind: "started", detected: "fr", target: "en" }, delta("Hel"));
    expect(body()).toBe("Hel");
    expect(maybe(".popup-card.busy .caret")).not.toBeNull();
    expect($(".popup-langs").textContent).toBe("FrenchEnglish");
    await send(bridge, bridge.heldFor("ai_run")[0], delta("lo"), { kind: "done", model: "m", cached: true });
    expect(body()).toBe("Hello");
    expect(maybe(".popup-card.busy")).toBeNull();
    expect(document.body.textContent).not.toContain(en["result.cached"]);
  });

  it("cancels a streaming run on a new show and ignores its late messages", async () => {
    const bridge = await drawPopup();
    const first = await showStreamed(bridge, payload("one"), delta("un"));
    const second = await showStreamed(bridge, payload("two"));
    expect(bridge.callsOf("ai_cancel").map((c) => c.args)).toEqual([{ requestId: 1 }]);
    expect(second.wire).toMatchObject({ text: "two", requestId: 2 });
    await send(bridge, first, delta(" late"), { kind: "done", cached: false });
    await resolveHeld(first);
    expect(body()).toBe("");
    expect(maybe(".popup-card.busy")).not.toBeNull();
  });

  it("goes on only with the newest of two shows whose preferences come back in reverse order", async () => {
    const bridge = await drawPopup((b) => b.hold("get_prefs"));
    await emit(bridge, "popup-show", payload("older"));
    await emit(bridge, "popup-show", payload("newer", "clipboard"));
    const [older, newer] = bridge.heldFor("get_prefs");
    await resolveHeld(newer, { ...storedPrefs, target_lang: "de" });
    await resolveHeld(older, storedPrefs);
    expect(bridge.heldFor("ai_run").map((r) => r.wire.text)).toEqual(["newer"]);
    expect(bridge.heldFor("ai_run")[0].wire.targetLang).toBe("de");
    expect(bridge.callsOf("popup_present")).toHaveLength(1);
    expect($(".popup-langs").textContent).toContain("German");
  });

  it("uses the page's preferences when they can't be read", async () => {
    const bridge = await drawPopup((b) => b.fail("get_prefs"));
    await emit(bridge, "popup-show", payload("hi"));
    expect(bridge.heldFor("ai_run")[0].wire.targetLang).toBe("vi");
  });

  it("takes a pending payload at start only when no show came first", async () => {
    const pending = await drawPopup((b) => b.on("popup_take_pending", payload("pending text")));
    expect(pending.heldFor("ai_run").map((r) => r.wire.text)).toEqual(["pending text"]);

    const bridge = await drawPopup((b) => b.hold("popup_take_pending"));
    await emit(bridge, "popup-show", payload("shown"));
    await resolveHeld(bridge.heldFor("popup_take_pending")[0], payload("stale"));
    expect(bridge.heldFor("ai_run").map((r) => r.wire.text)).toEqual(["shown"]);
  });

  it("shows captured text and results as text", async () => {
    const markup = "<img src=x onerror=alert(1)>";
    const bridge = await drawPopup();
    await showStreamed(bridge, payload(markup), delta(markup));
    expect(body()).toBe(markup);
    expect(document.querySelector("img")).toBeNull();
  });

  it("cancels the run and empties the card when hidden", async () => {
    const bridge = await drawPopup();
    await showStreamed(bridge, payload("x"), delta("partial"));
    await click($(".pin"));
    await emit(bridge, "popup-hidden", null);
    expect(bridge.callsOf("ai_cancel")).toHaveLength(1);
    expect(body()).toBe("");
    expect(maybe(".popup-langs")).toBeNull();
    expect($(".pin").getAttribute("aria-pressed")).toBe("false");
  });
});

describe("popup view: what a payload shows", () => {
  it.each([
    // name, payload, body text, copy/replace/expand disabled, language line
    ["nothing captured", payload(null), "", [true, true, true], false],
    ["an empty clipboard", payload(null, "clipboard", "empty_clipboard"), en["popup.emptyClipboard"] + en["popup.emptyClipboardHint"], [true, true, true], false],
    ["nothing read on screen", payload(null, "screen", "no_text"), en["popup.noText"] + en["popup.noTextHint"], [true, true, true], false],
    ["a failed OCR", payload(null, "screen", "ocr_failed"), en["popup.ocrFailed"] + en["popup.ocrFailedHint"], [true, true, true], false],
    ["an unknown failure", payload(null, "selection", "weird_code"), en["popup.noSelection"] + "Select text in any app, then press Shift+Ctrl+1.", [true, true, true], false],
  ])("%s", async (_, p, text, disabled, langs) => {
    const bridge = await drawPopup();
    await emit(bridge, "popup-show", p);
    expect(body()).toBe(text);
    expect(["copy", "replace", "expand"].map((c) => footerButton(c).disabled)).toEqual(disabled);
    expect(maybe(".popup-langs") !== null).toBe(langs);
    expect(bridge.heldFor("ai_run")).toHaveLength(0);
  });

  it("asks for the permission from its notice", async () => {
    const bridge = await drawPopup();
    await emit(bridge, "popup-show", payload(null, "selection", "no_permission"));
    expect(body()).toContain(en["popup.noPermission"]);
    await click(button(en["onb.grant"]));
    expect(bridge.callsOf("request_permission").map((c) => c.args)).toEqual([{ permission: "accessibility" }]);
  });

  it("notes the copied screen text only with OCR copy on", async () => {
    const bridge = await drawPopup();
    await emit(bridge, "popup-show", payload("read", "screen"));
    expect($(".popup-langs").textContent).toContain(en["popup.copiedOcr"]);
    bridge.on("get_prefs", { ...storedPrefs, ocr_copy: false });
    await emit(bridge, "popup-show", payload("read", "screen"));
    expect($(".popup-langs").textContent).not.toContain(en["popup.copiedOcr"]);
  });

  it("shows a run error as its text, and copies or replaces none of the result it hides", async () => {
    const bridge = await drawPopup();
    const run = await showStreamed(bridge, payload("x"), delta("half a resu"), { kind: "error", code: "rate_limited" });
    await resolveHeld(run);
    expect(body()).toBe(en["error.rate_limited"]);
    expect(maybe(".popup-card.busy")).toBeNull();
    expect(["copy", "replace", "expand"].map((c) => footerButton(c).disabled)).toEqual([true, true, false]);
    const event = await press(document.body, "c", { ctrlKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.callsOf("popup_copy")).toHaveLength(0);
  });
});

describe("popup view: text direction", () => {
  it.each(DIRECTED_TEXTS)("lays out a %s result by its own direction, also while it streams", async (_, text, dir) => {
    const bridge = await drawPopup();
    const run = await showStreamed(bridge, payload("x"), delta(text.slice(0, 8)));
    expect(shownDirection($(".popup-body .output"))).toBe(dir);
    await send(bridge, run, delta(text.slice(8)), { kind: "done", cached: false });
    expect(shownDirection($(".popup-body .output"))).toBe(dir);
  });
});

describe("popup view: a failed connection", () => {
  // The popup's page reads the mode at every showing: the main window may
  // have changed it since.
  it.each([
    ["cloud", en["error.network"]],
    ["personal", "Can't reach Claude. Check your connection and try again."],
  ] as const)("in %s mode says where the request went", async (mode, text) => {
    const bridge = await drawPopup((b) =>
      b.on("get_ai_settings", { mode: "cloud", provider: "anthropic", model: "", base_url: null, saved_keys: [], default_models: {} }),
    );
    await showStreamed(bridge, payload("x"), { kind: "error", code: "network" });
    expect(body()).toBe(en["error.network"]);
    bridge.on("get_ai_settings", { mode, provider: "anthropic", model: "", base_url: null, saved_keys: [], default_models: {} });
    await showStreamed(bridge, payload("y"), { kind: "error", code: "network" });
    expect(body()).toBe(text);
  });
});

describe("popup view: replace", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["selection", true, "done", false],
    ["clipboard", true, "done", true],
    ["screen", true, "done", true],
    ["selection", true, "streaming", true],
    ["selection", false, "done", true],
  ] as const)("origin %s, result %s, %s: disabled %s", async (origin, withResult, state, disabled) => {
    const bridge = await drawPopup();
    const run = await showStreamed(bridge, payload("x", origin), ...(withResult ? [delta("y")] : []));
    if (state === "done") await send(bridge, run, { kind: "done", cached: false });
    expect(footerButton("replace").disabled).toBe(disabled);
  });

  it("keeps the card through the hide a replace causes, and empties it after success", async () => {
    const bridge = await drawPopup((b) => b.hold("popup_replace"));
    const run = await showStreamed(bridge, payload("x"), delta("thay"), { kind: "done", cached: false });
    await click(footerButton("replace"));
    expect(bridge.heldFor("popup_replace")[0].args).toEqual({ text: "thay" });
    await emit(bridge, "popup-hidden", null);
    expect(body()).toBe("thay");
    await resolveHeld(bridge.heldFor("popup_replace")[0]);
    expect(body()).toBe("");
    expect(run).toBeTruthy();
  });

  it("brings the popup back with its result and a notice for 3500 ms when replacing fails", async () => {
    vi.useFakeTimers();
    const bridge = await drawPopup((b) => b.hold("popup_replace"));
    await showStreamed(bridge, payload("x"), delta("thay"), { kind: "done", cached: false });
    await click(footerButton("replace"));
    await emit(bridge, "popup-hidden", null);
    await rejectHeld(bridge.heldFor("popup_replace")[0], "no_selection");
    expect(bridge.callsOf("popup_present")).toHaveLength(2);
    expect($(".replace-failed").textContent).toBe(en["popup.replaceFailed"]);
    expect(body()).toBe("thay");
    expect(footerButton("copy").disabled).toBe(false);
    await wait(3499);
    expect(maybe(".replace-failed")).not.toBeNull();
    await wait(1);
    expect(maybe(".replace-failed")).toBeNull();
  });
});

describe("popup view: copy, pin, expand, keys", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  async function withResult() {
    const bridge = await drawPopup();
    await showStreamed(bridge, payload("source text"), delta("the result"), { kind: "done", cached: false });
    return bridge;
  }

  it("copies the whole result natively and says so for 1400 ms", async () => {
    vi.useFakeTimers();
    const bridge = await withResult();
    await click(footerButton("copy"));
    expect(bridge.callsOf("popup_copy").map((c) => c.args)).toEqual([{ text: "the result" }]);
    await wait(1399);
    expect(button(en["result.copied"])).toBeTruthy();
    await wait(1);
    expect(button(en["result.copy"])).toBeTruthy();
  });

  it("lets Ctrl+C copy a selection the browser's way, and copies the whole result without one", async () => {
    const bridge = await withResult();
    const range = document.createRange();
    range.selectNodeContents($(".output"));
    window.getSelection()!.addRange(range);
    let event = await press(document.body, "c", { ctrlKey: true });
    expect(event.defaultPrevented).toBe(false);
    expect(bridge.callsOf("popup_copy")).toHaveLength(0);
    window.getSelection()!.removeAllRanges();
    event = await press(document.body, "c", { ctrlKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.callsOf("popup_copy").map((c) => c.args)).toEqual([{ text: "the result" }]);
  });

  it("pins, expands the captured text and closes with Escape", async () => {
    const bridge = await withResult();
    await click($(".pin"));
    expect($(".pin").getAttribute("aria-pressed")).toBe("true");
    await click($(".pin"));
    expect(bridge.callsOf("popup_set_pinned").map((c) => c.args.pinned)).toEqual([true, false]);
    await click(footerButton("expand"));
    expect(bridge.callsOf("popup_expand").map((c) => c.args)).toEqual([{ text: "source text" }]);
    const event = await press(document.body, "Escape");
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.callsOf("popup_hide")).toHaveLength(1);
    // A finished run is not cancelled.
    expect(bridge.callsOf("ai_cancel")).toHaveLength(0);
    await flush();
  });
});
