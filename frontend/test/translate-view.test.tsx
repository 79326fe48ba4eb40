import { aiSummaryStore } from "../src/ai";
import { act } from "preact/test-utils";
import { dictionaries, setUiLocale } from "../src/i18n";
import { prefsStore } from "../src/prefs";
import type { Prefs } from "../src/types";
import { cutText } from "../src/views/limit";
import { TranslateView, type ReopenEntry, type SettingsTab } from "../src/views/translate-view";
import { freshPage, type Held, type MockBridge } from "./mock-bridge";
import { $, button, click, DIRECTED_TEXTS, draw, emit, flush, maybe, press, rejectHeld, resolveHeld, send, shownDirection, typeInto, wait } from "./view-helpers";

const en = dictionaries.en;

interface Drawn {
  bridge: MockBridge;
  opened: SettingsTab[];
  reopenedBack: number;
  runs(): Held[];
}

async function drawTranslate(options: { prefs?: Partial<Prefs>; reopened?: ReopenEntry; setup?: (b: MockBridge) => void } = {}) {
  const bridge = (await freshPage())
    .on("list_languages", ["en", "vi", "ja", "fr", "de"])
    .on("get_ai_settings", { mode: "cloud", provider: "openai" })
    .on("warm_up", null)
    .on("take_pending_link_text", null)
    .on("ai_cancel", null)
    .on("popup_copy", null)
    .on("set_prefs", (args: Record<string, unknown>) => args.prefs)
    .hold("ai_run");
  prefsStore.set({ ...prefsStore.get(), ...options.prefs });
  options.setup?.(bridge);
  const drawn: Drawn = { bridge, opened: [], reopenedBack: 0, runs: () => bridge.heldFor("ai_run") };
  await draw(() => <TranslateView
      onOpenSettings={(tab) => drawn.opened.push(tab)}
      onOpenHistory={() => undefined}
      reopened={options.reopened ?? null}
      onReopened={() => drawn.reopenedBack++}
    />,
  );
  return drawn;
}

const input = () => $("textarea") as HTMLTextAreaElement;
const output = () => $(".result-body").textContent ?? "";
const status = () => $(".status").textContent ?? "";
const selectedTask = () => $("[role=tab][aria-selected=true]").id;

async function runText(text: string) {
  await typeInto(input(), text);
  await press(input(), "Enter");
}

const started = (detected: string | null, target: string) => ({ kind: "started", detected, target });
const delta = (text: string) => ({ kind: "delta", text });
const done = (cached = false) => ({ kind: "done", model: "m", cached });

describe("translate view: runs", () => {
  it("streams pieces into the output, and a newer run's pieces never mix with an older one's", async () => {
    const { bridge, runs } = await drawTranslate();
    await runText("  hello  ");
    expect(runs()[0].wire).toMatchObject({ task: "translate", text: "hello", sourceLang: "auto", targetLang: "vi", requestId: 1 });

    await send(bridge, runs()[0], started("en", "vi"), delta("Xin "), delta("chào"));
    expect(output()).toBe("Xin chào");
    expect(maybe(".result-panel.busy .caret")).not.toBeNull();
    expect(status()).toBe(en["action.translating"]);

    await emit(bridge, "open-translation", "second text");
    expect(bridge.callsOf("ai_cancel").map((c) => c.args)).toEqual([{ requestId: 1 }]);
    expect(bridge.callsOf("take_pending_link_text")).toHaveLength(2);
    expect(runs()[1].wire).toMatchObject({ text: "second text", requestId: 2 });

    // The old run goes on talking and settles: none of it lands.
    await send(bridge, runs()[0], delta(" OLD"), done());
    await resolveHeld(runs()[0]);
    expect(output()).toBe("");
    expect(maybe(".result-panel.busy")).not.toBeNull();

    await send(bridge, runs()[1], started("en", "vi"), delta("mới"), done());
    expect(output()).toBe("mới");
    expect(maybe(".result-panel.busy")).toBeNull();
    expect(maybe(".caret")).toBeNull();
  });

  it("stops with Escape or the stop button, keeping the partial result; the next run cancels the last id", async () => {
    const { bridge, runs } = await drawTranslate();
    await runText("one");
    await send(bridge, runs()[0], delta("part"));
    await press(input(), "Escape");
    expect(bridge.callsOf("ai_cancel").map((c) => c.args)).toEqual([{ requestId: 1 }]);
    expect(output()).toBe("part");
    expect(button(en["task.translate"])).toBeTruthy();

    await click(button(en["task.translate"]));
    await send(bridge, runs()[1], delta("whole"), done());
    await click(button(en["task.translate"]));
    // A finished run's id is still named: the native side ignores it.
    expect(bridge.callsOf("ai_cancel").map((c) => c.args)).toEqual([{ requestId: 1 }, { requestId: 2 }]);

    await click(button(en["action.stop"]));
    expect(bridge.callsOf("ai_cancel").map((c) => c.args.requestId)).toEqual([1, 2, 3]);
  });

  it("clears busy when the invocation fails without an error message", async () => {
    const { runs } = await drawTranslate();
    await runText("x");
    await rejectHeld(runs()[0], { code: "internal", message: "gone" });
    expect(maybe(".result-panel.busy")).toBeNull();
    expect(maybe(".notice")).toBeNull();
  });

  it.each([
    // name, input, key, new line kept
    ["Shift+Enter", "text", { shiftKey: true }, true],
    ["Enter while composing", "text", { isComposing: true }, true],
    ["Enter with the IME key code", "text", { keyCode: 229 }, true],
    ["Enter on blank input", "   \n ", {}, false],
  ])("%s does not run", async (_, text, init, newLine) => {
    const { runs } = await drawTranslate();
    await typeInto(input(), text);
    const event = await press(input(), "Enter", init);
    expect(runs()).toHaveLength(0);
    expect(event.defaultPrevented).toBe(!newLine);
    if (text.trim() === "") expect((button(en["task.translate"]) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("translate view: texts handed over", () => {
  it.each([
    ["a long text", "a".repeat(6000), 5000],
    ["exactly the cap", "a".repeat(5000), 5000],
    ["a surrogate pair across the cap", "a".repeat(4999) + "😀b", 4999],
    ["an emoji with a skin tone", "a".repeat(4998) + "👍🏽", 4998],
    ["a family emoji", "a".repeat(4996) + "👨‍👩‍👧", 4996],
    ["a combining mark after the cap", "a".repeat(4999) + "e\u0301", 4999],
  ])("cuts %s at a whole character", (_, text, length) => {
    expect(cutText(text)).toBe(text.slice(0, length));
  });

  it("opens a 6000-character text from open-translation as a translation of its first 5000", async () => {
    const { bridge, runs } = await drawTranslate();
    await click($("#task-explain"));
    await emit(bridge, "open-translation", "x".repeat(6000));
    expect(input().value).toHaveLength(5000);
    expect(selectedTask()).toBe("task-translate");
    expect(runs()[0].wire).toMatchObject({ task: "translate", text: "x".repeat(5000) });
    expect($(".count").textContent).toBe("5000/5000");
  });

  it("opens a text a deep link left before the view existed", async () => {
    const { runs } = await drawTranslate({ setup: (b) => b.on("take_pending_link_text", "từ liên kết") });
    expect(input().value).toBe("từ liên kết");
    expect(runs()[0].wire).toMatchObject({ text: "từ liên kết" });
  });

  it("shows captured and generated markup as text", async () => {
    const markup = '<img src=x onerror="window.__hit=1">';
    const { bridge, runs } = await drawTranslate();
    await emit(bridge, "open-translation", markup);
    await send(bridge, runs()[0], delta(markup), done());
    expect(input().value).toBe(markup);
    expect(output()).toBe(markup);
    expect(document.querySelector("img")).toBeNull();
  });

  it("reopens a history row without running, moving the target to the row's", async () => {
    const { bridge, runs, ...drawn } = await drawTranslate({
      reopened: { task: "explain", input: "bonjour", output: "hello", source: null, target: "ja" },
    });
    expect(input().value).toBe("bonjour");
    expect(output()).toBe("hello");
    expect(selectedTask()).toBe("task-explain");
    expect(runs()).toHaveLength(0);
    expect(bridge.callsOf("set_prefs")[0].args.prefs).toMatchObject({ target_lang: "ja" });
    expect(($("select[aria-label='" + en["lang.target"] + "']") as HTMLSelectElement).value).toBe("ja");
    expect(drawn.reopenedBack).toBe(1);
  });
});

describe("translate view: text direction", () => {
  it.each(DIRECTED_TEXTS)("lays out a %s input and its streamed result by their own direction", async (_, text, dir) => {
    const { bridge, runs } = await drawTranslate();
    await typeInto(input(), text);
    expect(shownDirection(input())).toBe(dir);
    await press(input(), "Enter");
    // While it streams, behind the caret, and once it is whole.
    await send(bridge, runs()[0], delta(text.slice(0, 8)));
    expect(shownDirection($(".result-body .output"))).toBe(dir);
    await send(bridge, runs()[0], delta(text.slice(8)), done());
    expect(shownDirection($(".result-body .output"))).toBe(dir);
    await typeInto(input(), "Hello");
    expect(shownDirection(input())).toBe("ltr");
  });
});

describe("translate view: reopening a row", () => {
  const picker = (key: string) => $(`select[aria-label='${en[key]}']`) as HTMLSelectElement;

  it.each([
    // the pickers before, the row's source and target, the pickers after (the source's label)
    ["after a swap to a Vietnamese source", ["vi", "en"], ["en", "vi"], ["en", "vi"], "English"],
    ["a row read as detected English", ["auto", "ja"], ["en", "vi"], ["auto", "vi"], "Detected · English"],
    ["a row whose language was not detected", ["fr", "vi"], [null, "vi"], ["auto", "vi"], en["lang.auto"]],
    ["a row of the languages shown", ["en", "vi"], ["en", "vi"], ["en", "vi"], "English"],
  ] as const)("%s shows the row's languages", async (_, [source_lang, target_lang], [source, target], after, label) => {
    const { bridge } = await drawTranslate({
      prefs: { source_lang, target_lang },
      reopened: { task: "translate", input: "hello", output: "xin chào", source, target },
    });
    expect([picker("lang.source").value, picker("lang.target").value]).toEqual(after);
    expect(picker("lang.source").selectedOptions[0].textContent).toBe(label);
    const stored = bridge.callsOf("set_prefs").at(-1)?.args.prefs as Prefs | undefined;
    expect(stored ? [stored.source_lang, stored.target_lang] : [source_lang, target_lang]).toEqual(after);
  });
});

describe("translate view: tasks and languages", () => {
  it("switches the task only while the input is empty, and runs again once there is input", async () => {
    const { runs } = await drawTranslate();
    await click($("#task-define"));
    expect(selectedTask()).toBe("task-define");
    expect(runs()).toHaveLength(0);
    expect($(".placeholder").textContent).toBe(en["result.emptyOther"]);
    await typeInto(input(), "word");
    await click($("#task-rewrite"));
    expect(runs()[0].wire).toMatchObject({ task: "rewrite", text: "word" });
  });

  it("moves through the tabs with the arrow keys, wrapping around", async () => {
    await drawTranslate();
    const event = await press($("#task-translate"), "ArrowLeft");
    expect(event.defaultPrevented).toBe(true);
    expect(selectedTask()).toBe("task-rewrite");
    expect(document.activeElement?.id).toBe("task-rewrite");
    await press($("#task-rewrite"), "ArrowRight");
    expect(document.activeElement?.id).toBe("task-translate");
  });

  type SwapCase = [string, Partial<Prefs>, object[] | null, boolean, Partial<Prefs> | null, boolean];
  it.each<SwapCase>([
    // name, prefs, messages of a run first (null: no run), still busy, prefs after, translates back
    ["auto before any run", { source_lang: "auto" }, null, false, null, false],
    ["auto after a detected run", { source_lang: "auto" }, [started("en", "vi"), delta("xin chào"), done()], false, { source_lang: "vi", target_lang: "en" }, true],
    ["after an error", { source_lang: "auto" }, [started("en", "vi"), { kind: "error", code: "network" }], false, { source_lang: "vi", target_lang: "en" }, false],
    ["while busy", { source_lang: "auto" }, [started("en", "vi"), delta("xin")], true, { source_lang: "vi", target_lang: "en" }, false],
    ["a chosen source", { source_lang: "fr", target_lang: "de" }, null, false, { source_lang: "de", target_lang: "fr" }, false],
  ])("swap: %s", async (_, prefs, messages, _busy, after, back) => {
    const { bridge, runs } = await drawTranslate({ prefs });
    if (messages) {
      await runText("hello");
      await send(bridge, runs()[0], ...messages);
    }
    const runsBefore = runs().length;
    await click($("[aria-label='" + en["lang.swap"] + "']"));
    const saves = bridge.callsOf("set_prefs");
    if (after) expect(saves.at(-1)?.args.prefs).toMatchObject(after);
    else expect(saves).toHaveLength(0);
    if (back) {
      expect(input().value).toBe("xin chào");
      expect(runs()[runsBefore].wire).toMatchObject({ text: "xin chào", sourceLang: "vi", targetLang: "en" });
    } else {
      expect(runs()).toHaveLength(runsBefore);
    }
  });

  it("groups recent targets when two or more of them are known languages", async () => {
    await drawTranslate({ prefs: { recent_targets: ["ja", "xx", "fr"] } });
    const groups = [...document.querySelectorAll("optgroup")].map((g) => g.label);
    expect(groups).toEqual([en["lang.recent"], en["lang.all"]]);
    expect([...document.querySelectorAll("optgroup")[0].querySelectorAll("option")].map((o) => o.value)).toEqual(["ja", "fr"]);

    await drawTranslate({ prefs: { recent_targets: ["ja", "xx"] } });
    expect(document.querySelectorAll("optgroup")).toHaveLength(0);
  });

  it("orders the languages by their names in the interface locale, again when it changes", async () => {
    await drawTranslate();
    const targets = () => [...document.querySelectorAll("select")[1].querySelectorAll("option")].map((o) => o.value);
    expect(targets()).toEqual(["en", "fr", "de", "ja", "vi"]);
    await act(() => setUiLocale("vi"));
    await flush();
    expect(targets()).toEqual(["en", "de", "ja", "fr", "vi"]);
  });
});

describe("translate view: status and notices", () => {
  const generic = en["error.generic"];
  it.each([
    ["redirected", [started("en", "ja"), delta("r"), done()], "Text is already English, translated to Japanese", null],
    ["nothing when nothing was detected", [started(null, "ja"), delta("r"), done()], "", null],
    ["cached", [started(null, "vi"), delta("r"), done(true)], en["result.cached"], null],
    ["nothing after an error", [started("en", "ja"), { kind: "error", code: "network" }], "", en["error.network"]],
    ["generic text for unauthorized", [{ kind: "error", code: "unauthorized" }], "", generic],
    ["generic text for internal", [started(null, "vi"), { kind: "error", code: "internal" }], "", generic],
  ])("%s", async (_, messages, line, notice) => {
    const { bridge, runs } = await drawTranslate();
    await runText("hello");
    await send(bridge, runs()[0], ...messages);
    expect(status()).toBe(line);
    if (notice) expect($(".notice-title").textContent).toBe(notice);
    else expect(maybe(".notice")).toBeNull();
  });

  it("offers a retry for errors and the AI settings for a bad key or the quota", async () => {
    const { bridge, runs, opened } = await drawTranslate();
    await runText("hello");
    await send(bridge, runs()[0], { kind: "error", code: "rate_limited" });
    await click(button(en["action.retry"]));
    expect(runs()).toHaveLength(2);

    await send(bridge, runs()[1], { kind: "error", code: "invalid_api_key" });
    expect($(".notice-title").textContent).toBe(en["error.invalid_api_key"]);
    await click(button(en["settings.openAi"]));

    await click(button(en["task.translate"]));
    await send(bridge, runs()[2], { kind: "error", code: "quota_exceeded" });
    expect($(".notice-title").textContent).toBe(en["error.quotaTitle"]);
    expect($(".notice-hint").textContent).toMatch(/^New translations arrive at .*\d\d/);
    await click(button(en["error.useOwnKey"]));
    expect(opened).toEqual(["ai", "ai"]);
  });

  it("empties the status line on Clear after a cached result", async () => {
    const { bridge, runs } = await drawTranslate();
    await runText("hello");
    await send(bridge, runs()[0], started("en", "vi"), delta("r"), done(true));
    await click($(".clear"));
    expect(status()).toBe("");
    expect(input().value).toBe("");
    expect(document.activeElement).toBe(input());
    expect($("select").querySelector("option")?.textContent).toBe(en["lang.auto"]);
  });

  it("names the provider of the answer", async () => {
    const { opened } = await drawTranslate();
    expect($(".badge").textContent).toBe(en["result.cloud"]);
    aiSummaryStore.set({ mode: "personal", provider: "anthropic", base_url: null });
    await flush();
    expect($(".badge").textContent).toBe("Own key · Claude");
    await click($(".badge"));
    expect(opened).toEqual(["ai"]);
  });
});

describe("translate view: copy and speech", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("copies through the program's own clipboard command and says so for 1500 ms", async () => {
    vi.useFakeTimers();
    const { bridge, runs } = await drawTranslate();
    await runText("hello");
    await send(bridge, runs()[0], delta("xin chào"), done());
    await click(button(en["result.copy"]));
    expect(bridge.callsOf("popup_copy").map((c) => c.args)).toEqual([{ text: "xin chào" }]);
    expect(button(en["result.copied"])).toBeTruthy();
    await wait(1499);
    expect(button(en["result.copied"])).toBeTruthy();
    await wait(1);
    expect(button(en["result.copy"])).toBeTruthy();
  });

  it("speaks the result in the run's target at the preferred rate, and stops on a second press", async () => {
    const spoken: SpeechSynthesisUtterance[] = [];
    const cancel = vi.fn();
    vi.stubGlobal("speechSynthesis", { speak: (u: SpeechSynthesisUtterance) => spoken.push(u), cancel });
    vi.stubGlobal(
      "SpeechSynthesisUtterance",
      class {
        lang = "";
        rate = 1;
        onend: (() => void) | null = null;
        onerror: (() => void) | null = null;
        constructor(public text: string) {}
      },
    );
    try {
      const { bridge, runs } = await drawTranslate({ prefs: { speech_rate: 150 } });
      await runText("hello");
      await send(bridge, runs()[0], started("en", "ja"), delta("こんにちは"), done());
      await click(button(en["result.speak"]));
      expect(spoken.map((u) => [u.text, u.lang, u.rate])).toEqual([["こんにちは", "ja", 1.5]]);
      await click(button(en["result.stopSpeak"]));
      expect(cancel).toHaveBeenCalled();
      expect(button(en["result.speak"])).toBeTruthy();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
