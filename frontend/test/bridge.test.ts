import {
  errorCodeOf,
  invoke,
  isCommandModifier,
  isPcStyle,
  windowLabel,
} from "../src/bridge";
import { dragRegion } from "../src/drag";
import { freshPage } from "./mock-bridge";

describe("platform", () => {
  it.each([
    ["linux", true],
    ["windows", true],
    ["macos", false],
  ])("%s uses the PC style: %s", async (platform, pc) => {
    await freshPage("main", platform);
    expect(isPcStyle()).toBe(pc);
    const ctrl = new KeyboardEvent("keydown", { key: ",", ctrlKey: true });
    const meta = new KeyboardEvent("keydown", { key: ",", metaKey: true });
    expect(isCommandModifier(ctrl)).toBe(pc);
    expect(isCommandModifier(meta)).toBe(!pc);
  });

  it("falls back to the user agent without a bridge", () => {
    window.__SV__ = undefined;
    const agent = vi.spyOn(navigator, "userAgent", "get");
    agent.mockReturnValue("Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    expect(isPcStyle()).toBe(true);
    agent.mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)");
    expect(isPcStyle()).toBe(false);
  });
});

describe("invoke wrapper", () => {
  it("rejects without a bridge instead of throwing", async () => {
    window.__SV__ = undefined;
    await expect(invoke("get_prefs")).rejects.toThrow(/bridge/);
    expect(windowLabel()).toBeUndefined();
  });

  it("turns a throwing bridge into a rejection", async () => {
    const bridge = await freshPage();
    bridge.invoke = () => {
      throw new Error("boom");
    };
    await expect(invoke("get_locale")).rejects.toThrow("boom");
  });

  it.each([
    [{ code: "invalid_api_key", message: "bad" }, "invalid_api_key"],
    ["unsupported locale: fr", undefined],
    [{ code: 5 }, undefined],
    [null, undefined],
  ])("reads the error code of %j", (error, code) => {
    expect(errorCodeOf(error)).toBe(code);
  });
});

describe("drag regions", () => {
  it("starts a drag on a single primary press outside the controls", async () => {
    const bridge = await freshPage("popup");
    const region = document.createElement("header");
    region.innerHTML = "<span>title</span><button>pin</button>";
    const { onMouseDown } = dragRegion();
    region.addEventListener("mousedown", onMouseDown);
    document.body.append(region);
    const press = (target: Element, init: MouseEventInit) =>
      target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, ...init }));
    press(region.querySelector("span")!, { button: 0, detail: 1 });
    press(region.querySelector("button")!, { button: 0, detail: 1 });
    press(region, { button: 2, detail: 1 });
    // The popup can't be maximized.
    press(region, { button: 0, detail: 2 });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["sv|start_dragging"]);
  });
});
