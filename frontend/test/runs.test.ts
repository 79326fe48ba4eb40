import { RunSlot } from "../src/runs";
import type { RunEvent } from "../src/types";
import { freshPage } from "./mock-bridge";
import { channelOf } from "./view-helpers";

describe("runs", () => {
  it("sends ai_run with camelCase keys, a channel and ids counted from 1", async () => {
    const bridge = (await freshPage()).hold("ai_run");
    const slot = new RunSlot();
    slot.start("translate", " hi ", "auto", "vi", () => {}, () => {});
    slot.start("explain", "yo", "en", "ja", () => {}, () => {});
    const [first, second] = bridge.heldFor("ai_run");
    expect(first.wire).toEqual({
      task: "translate",
      text: " hi ",
      sourceLang: "auto",
      targetLang: "vi",
      requestId: 1,
      onEvent: { __sv_channel: 1 },
    });
    expect(second.wire).toMatchObject({ requestId: 2, onEvent: { __sv_channel: 2 } });
  });

  it("drops every message and the settle of a run that is no longer current", async () => {
    const bridge = (await freshPage()).hold("ai_run");
    const slot = new RunSlot();
    const seen: Array<[number, RunEvent["kind"]]> = [];
    const settled: number[] = [];
    const old = slot.start("translate", "a", "auto", "vi", (e) => seen.push([1, e.kind]), () => settled.push(1));
    const current = slot.start("translate", "b", "auto", "vi", (e) => seen.push([2, e.kind]), () => settled.push(2));
    const [oldCall, currentCall] = bridge.heldFor("ai_run");
    const messages: RunEvent[] = [
      { kind: "started", detected: "en", target: "vi" },
      { kind: "delta", text: "x" },
      { kind: "done", cached: false },
      { kind: "error", code: "network" },
    ];
    for (const m of messages) bridge.send(channelOf(oldCall), m);
    oldCall.resolve(null);
    bridge.send(channelOf(currentCall), messages[1]);
    await Promise.resolve();
    await Promise.resolve();
    expect(seen).toEqual([[2, "delta"]]);
    expect(settled).toEqual([]);
    expect(slot.isCurrent(current)).toBe(true);
    expect(slot.isCurrent(old)).toBe(false);

    // A cancel forgets the id: nothing of that run lands any more.
    slot.forget();
    currentCall.reject({ code: "internal", message: "stopped" });
    await Promise.resolve();
    await Promise.resolve();
    expect(settled).toEqual([]);
  });

  it("settles the current run on success and on failure", async () => {
    const bridge = (await freshPage()).on("ai_run", null);
    const slot = new RunSlot();
    const settled: string[] = [];
    slot.start("translate", "a", "auto", "vi", () => {}, () => settled.push("ok"));
    await new Promise((r) => setTimeout(r, 0));
    bridge.fail("ai_run", { code: "network", message: "down" });
    slot.start("translate", "a", "auto", "vi", () => {}, () => settled.push("failed"));
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toEqual(["ok", "failed"]);
  });
});
