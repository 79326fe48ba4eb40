import { dictionaries } from "../src/i18n";
import { defaultPrefs, replacePrefs } from "../src/prefs";
import { BubbleView } from "../src/views/bubble-view";
import { freshPage } from "./mock-bridge";
import { $, click, draw, emit, shownText } from "./view-helpers";

const en = dictionaries.en;

async function drawBubble(style = "text") {
  const bridge = (await freshPage("bubble")).on("bubble_translate", null);
  replacePrefs({ ...defaultPrefs(), bubble_style: style });
  await draw(() => <BubbleView />);
  return bridge;
}

const bubble = () => $("button.bubble") as HTMLButtonElement;

describe("bubble view", () => {
  it("starts in the stored style, then follows each bubble-show", async () => {
    const bridge = await drawBubble("icon");
    const seen: Array<[string, boolean]> = [[shownText(bubble()), bubble().classList.contains("icon-only")]];
    for (const style of ["text", "icon", "text", "bold"]) {
      await emit(bridge, "bubble-show", { style });
      seen.push([shownText(bubble()), bubble().classList.contains("icon-only")]);
    }
    const label = en["bubble.translate"];
    // An unknown style shows the logo alone, without the icon-only circle.
    expect(seen).toEqual([["", true], [label, false], ["", true], [label, false], ["", false]]);
    expect(bubble().title).toBe(label);
    expect(bubble().getAttribute("aria-label")).toBe(label);
  });

  it("invokes bubble_translate at every press, a failing one included", async () => {
    const bridge = await drawBubble();
    await click(bubble());
    bridge.fail("bubble_translate");
    await click(bubble());
    await click(bubble());
    expect(bridge.callsOf("bubble_translate")).toHaveLength(3);
    expect(shownText(bubble())).toBe(en["bubble.translate"]);
  });
});
