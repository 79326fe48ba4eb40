import { render } from "preact";
import { aiSummaryStore, loadAiSummary, providerName } from "../src/ai";
import { ICON_NAMES, Icon } from "../src/icons";
import { Logo } from "../src/logo";
import { freshPage } from "./mock-bridge";

describe("drawings", () => {
  it("has the 25 icons, each hidden from assistive technology", () => {
    expect(ICON_NAMES.sort()).toEqual(
      [
        "chevronDown", "swap", "settings", "cloud", "speaker", "copy", "check", "stop", "enter", "close",
        "sparkles", "info", "clock", "alert", "offline", "key", "retry", "hand", "screen", "pin", "expand",
        "arrowRight", "search", "trash", "lock",
      ].sort(),
    );
    const host = document.createElement("div");
    render(<>{ICON_NAMES.map((name) => <Icon name={name} />)}</>, host);
    const svgs = [...host.querySelectorAll("svg")];
    expect(svgs).toHaveLength(25);
    for (const svg of svgs) {
      expect(svg.getAttribute("aria-hidden")).toBe("true");
      expect(svg.getAttribute("focusable")).toBe("false");
      expect(svg.getAttribute("width")).toBe("16");
      expect(svg.children.length).toBeGreaterThan(0);
    }
  });

  it("gives every logo gradients of its own, stable across re-renders", () => {
    const host = document.createElement("div");
    const draw = () =>
      render(
        <>
          <Logo />
          <Logo size={18} glow />
        </>,
        host,
      );
    draw();
    const ids = () => [...host.querySelectorAll("linearGradient")].map((g) => g.id);
    const first = ids();
    expect(new Set(first).size).toBe(4);
    for (const rect of host.querySelectorAll("rect[fill^=url]")) {
      expect(first).toContain(rect.getAttribute("fill")!.slice(5, -1));
    }
    draw();
    expect(ids()).toEqual(first);
    expect(host.querySelectorAll("svg.glow")).toHaveLength(1);
  });
});

describe("AI summary", () => {
  it("copies mode and provider, and keeps them when the read fails", async () => {
    const bridge = (await freshPage()).on("get_ai_settings", {
      mode: "personal",
      provider: "anthropic",
      model: "",
      base_url: null,
      saved_keys: ["anthropic"],
      default_models: {},
    });
    await loadAiSummary();
    expect(aiSummaryStore.get()).toEqual({ mode: "personal", provider: "anthropic", base_url: null });
    bridge.fail("get_ai_settings");
    await loadAiSummary();
    expect(aiSummaryStore.get()).toEqual({ mode: "personal", provider: "anthropic", base_url: null });
    expect(providerName("anthropic")).toBe("Claude");
    expect(providerName("openai")).toBe("OpenAI");
  });
});
