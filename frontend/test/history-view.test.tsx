import { dictionaries } from "../src/i18n";
import { prefsStore } from "../src/prefs";
import type { HistoryRow } from "../src/types";
import { HistoryView } from "../src/views/history-view";
import { freshPage, type MockBridge } from "./mock-bridge";
import { $, button, click, DIRECTED_TEXTS, draw, maybe, press, resolveHeld, shownDirection, typeInto, wait } from "./view-helpers";

const en = dictionaries.en;
const NOW = new Date(2025, 4, 20, 15, 30).getTime();

function row(id: number, extra: Partial<HistoryRow> = {}): HistoryRow {
  return { id, created_at: NOW - id * 60_000, task: "translate", source: "en", target: "vi", input: `in ${id}`, output: `out ${id}`, model: "m", ...extra };
}

async function drawHistory(setup: (b: MockBridge) => void = (b) => b.on("history_list", [row(1), row(2)])) {
  const bridge = (await freshPage()).on("history_delete", null).on("history_clear", null).on("set_prefs", (a: Record<string, unknown>) => a.prefs);
  setup(bridge);
  const picked: HistoryRow[] = [];
  let closed = 0;
  await draw(() => <HistoryView onClose={() => closed++} onPick={(r) => picked.push(r)} />);
  return { bridge, picked, closed: () => closed };
}

const shownInputs = () => [...document.querySelectorAll(".row-input")].map((e) => e.textContent);
const search = () => $("input[type=search]") as HTMLInputElement;
const clearButton = () => $(".clear-all") as HTMLButtonElement;
const removeOf = (n: number) => document.querySelectorAll<HTMLButtonElement>(".row-remove")[n];

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("history view: text direction", () => {
  it("lays out each row's input and output by their own direction, whatever the labels around them", async () => {
    const rows = DIRECTED_TEXTS.map(([, text], i) => row(i + 1, { input: text, output: "ok " + text }));
    await drawHistory((b) => b.on("history_list", [...rows, row(9, { input: "Hello", output: "שלום." })]));
    const shown = (cls: string) => [...document.querySelectorAll(cls)].map(shownDirection);
    expect(shown(".row-input")).toEqual([...DIRECTED_TEXTS.map(([, , dir]) => dir), "ltr"]);
    expect(shown(".row-output")).toEqual([...DIRECTED_TEXTS.map(() => "ltr"), "rtl"]);
  });
});

describe("history view: loading", () => {
  it("loads once on opening with the search field focused", async () => {
    const { bridge } = await drawHistory();
    expect(bridge.callsOf("history_list").map((c) => c.args)).toEqual([{ query: "", limit: 200 }]);
    expect(shownInputs()).toEqual(["in 1", "in 2"]);
    expect(document.activeElement).toBe(search());
  });

  it("searches 120 ms after the last key, and a late reply of an earlier load never replaces the rows", async () => {
    const { bridge } = await drawHistory((b) => b.hold("history_list"));
    for (const q of ["a", "ab", "abc"]) {
      await typeInto(search(), q);
      await wait(50);
    }
    expect(bridge.callsOf("history_list")).toHaveLength(1);
    await wait(70);
    expect(bridge.callsOf("history_list").map((c) => c.args.query)).toEqual(["", "abc"]);
    const [first, second] = bridge.heldFor("history_list");
    await resolveHeld(second, [row(3, { input: "abc" })]);
    await resolveHeld(first, [row(1), row(2)]);
    expect(shownInputs()).toEqual(["abc"]);
  });

  it.each([
    ["nothing stored", "   ", [], [en["history.empty"], en["history.emptyHint@win"]]],
    ["no match", "zzz", [], [en["history.noMatch"]]],
    ["a failed load", "", "fail", [en["history.empty"], en["history.emptyHint@win"]]],
  ])("empty state: %s", async (_, query, reply, texts) => {
    const { bridge } = await drawHistory((b) => (reply === "fail" ? b.fail("history_list") : b.on("history_list", reply)));
    if (query) {
      await typeInto(search(), query);
      await wait(120);
      expect(bridge.callsOf("history_list").at(-1)?.args.query).toBe(query);
    }
    expect([...$(".history-empty").querySelectorAll("p")].map((p) => p.textContent)).toEqual(texts);
  });

  it("shows nothing before the first load has answered", async () => {
    await drawHistory((b) => b.hold("history_list"));
    expect(maybe(".history-empty")).toBeNull();
  });
});

describe("history view: rows", () => {
  it("names the languages and times in the interface locale", async () => {
    const yesterday = new Date(2025, 4, 19, 23, 59).getTime();
    await drawHistory((b) =>
      b.on("history_list", [
        row(1, { source: null, target: "ja", created_at: new Date(2025, 4, 20, 9, 5).getTime() }),
        row(2, { source: "", created_at: yesterday }),
        row(3, { source: "fr", task: "define" }),
      ]),
    );
    const metas = [...document.querySelectorAll(".row-meta")];
    expect(metas[0].querySelector(".row-langs")?.textContent).toBe(`${en["lang.auto"]} → Japanese`);
    expect(metas[0].querySelector(".row-time")?.textContent).toBe("09:05 AM");
    expect(metas[1].querySelector(".row-langs")?.textContent).toBe(`${en["lang.auto"]} → Vietnamese`);
    expect(metas[1].querySelector(".row-time")?.textContent).toBe("May 19");
    expect(metas[2].querySelector(".tag")?.textContent).toBe(en["task.define"]);
  });

  it("shows stored markup as text", async () => {
    await drawHistory((b) => b.on("history_list", [row(1, { input: "<img src=x onerror=alert(1)>", output: "<b>x</b>" })]));
    expect(shownInputs()).toEqual(["<img src=x onerror=alert(1)>"]);
    expect($(".row-output").textContent).toBe("<b>x</b>");
    expect(document.querySelector("img, b")).toBeNull();
  });

  it("hands a picked row to the frame", async () => {
    const { picked } = await drawHistory();
    await click($(".row-open"));
    expect(picked.map((r) => r.id)).toEqual([1]);
  });

  it("deletes a row with one click on its remove button, never opening it", async () => {
    const { bridge, picked } = await drawHistory((b) => b.on("history_list", [row(1), row(2), row(3)]));
    const rowClicks: Event[] = [];
    for (const el of document.querySelectorAll(".history-row, .row-open")) el.addEventListener("click", (e) => rowClicks.push(e));
    await click(removeOf(1));
    expect(bridge.callsOf("history_delete").map((c) => c.args)).toEqual([{ id: 2 }]);
    expect(shownInputs()).toEqual(["in 1", "in 3"]);
    // A click on the icon inside the button is the button's too.
    await click(removeOf(0).querySelector("svg")!);
    expect(bridge.callsOf("history_delete").map((c) => c.args)).toEqual([{ id: 2 }, { id: 1 }]);
    expect(shownInputs()).toEqual(["in 3"]);
    expect(rowClicks).toEqual([]);
    expect(picked).toEqual([]);
    expect(bridge.callsOf("history_list")).toHaveLength(1);
  });

  it("reloads when a delete fails, so the row comes back", async () => {
    const { bridge } = await drawHistory();
    bridge.fail("history_delete");
    await click(removeOf(0));
    expect(bridge.callsOf("history_list")).toHaveLength(2);
    expect(shownInputs()).toEqual(["in 1", "in 2"]);
  });

  it("never lets a load still in flight bring back a deleted row", async () => {
    const { bridge } = await drawHistory();
    bridge.hold("history_list");
    await typeInto(search(), "in");
    await wait(120);
    await click(removeOf(0));
    const [stale, fresh] = bridge.heldFor("history_list");
    // The native side deletes before it answers the load asked after it.
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c.startsWith("history_"));
    expect(order.slice(-3)).toEqual(["history_list", "history_delete", "history_list"]);
    await resolveHeld(stale, [row(1), row(2)]);
    expect(shownInputs()).toEqual(["in 2"]);
    await resolveHeld(fresh, [row(2)]);
    expect(shownInputs()).toEqual(["in 2"]);
  });
});

describe("history view: clear all", () => {
  it("clears on a second click within 3000 ms, else goes back", async () => {
    const { bridge } = await drawHistory();
    await click(clearButton());
    expect(clearButton().classList.contains("danger")).toBe(true);
    await wait(3000);
    expect(button(en["history.clear"])).toBe(clearButton());
    expect(bridge.callsOf("history_clear")).toHaveLength(0);

    await click(clearButton());
    await wait(2999);
    await click(clearButton());
    expect(bridge.callsOf("history_clear")).toHaveLength(1);
    expect(shownInputs()).toEqual([]);
    expect(clearButton().disabled).toBe(true);
  });

  it("is disabled on an empty list unless a confirmation is pending, and reloads when clearing fails", async () => {
    const { bridge } = await drawHistory((b) => b.hold("history_list"));
    expect(clearButton().disabled).toBe(true);
    await resolveHeld(bridge.heldFor("history_list")[0], [row(1)]);
    await click(clearButton());
    bridge.on("history_clear", () => {
      throw "disk full";
    });
    await click(clearButton());
    expect(shownInputs()).toEqual([]);
    await resolveHeld(bridge.heldFor("history_list")[1], [row(1)]);
    expect(shownInputs()).toEqual(["in 1"]);
  });
});

describe("history view: saving paused, closing", () => {
  it("shows the paused notice while saving is off, and turns saving back on", async () => {
    const { bridge } = await drawHistory((b) => {
      b.on("history_list", []);
      prefsStore.set({ ...prefsStore.get(), save_history: false });
    });
    expect($(".history-paused").textContent).toContain(en["history.paused"]);
    await click(button(en["history.resume"]));
    expect(bridge.callsOf("set_prefs")[0].args.prefs).toMatchObject({ save_history: true });
    expect(maybe(".history-paused")).toBeNull();
  });

  it.each([
    ["not_opened", "unable to open database file"],
    ["not_written", "attempt to write a readonly database"],
  ] as const)("says so when results are not kept (%s)", async (reason, detail) => {
    const { bridge } = await drawHistory((b) => b.on("history_list", [row(1)]).on("history_status", { kept: false, reason, detail }));
    expect(bridge.callsOf("history_status")).toHaveLength(1);
    const notice = $(".history-not-kept");
    expect(notice.textContent).toBe(en[`history.notKept.${reason}`]);
    expect(notice.getAttribute("title")).toBe(detail);
    expect(shownInputs()).toEqual(["in 1"]);
  });

  it("shows no notice while results are kept, or when the status cannot be read", async () => {
    await drawHistory((b) => b.on("history_list", []).on("history_status", { kept: true, reason: null, detail: null }));
    expect(maybe(".history-not-kept")).toBeNull();
    await drawHistory((b) => b.on("history_list", []).fail("history_status"));
    expect(maybe(".history-not-kept")).toBeNull();
  });

  it("closes with Done and with Escape", async () => {
    const { closed } = await drawHistory();
    await click(button(en["settings.done"]));
    await press(document.body, "Escape");
    expect(closed()).toBe(2);
  });
});
