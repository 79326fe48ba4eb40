// The style sheet's theme: every variable it reads is defined for both
// themes, so a misspelt name can't leave a control unstyled.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "style.css"), "utf8");

function block(selector) {
  const start = css.indexOf(selector + " {");
  expect(start).toBeGreaterThanOrEqual(0);
  return css.slice(start, css.indexOf("}", start));
}

const defined = (text) => new Set([...text.matchAll(/(--[a-z0-9-]+)\s*:/g)].map((m) => m[1]));

describe("theme variables", () => {
  const dark = defined(block(":root"));
  const light = defined(block(':root[data-theme="light"]'));

  it("defines every variable the sheet reads; the views set --text-size and --fill", () => {
    const used = new Set([...css.matchAll(/var\((--[a-z0-9-]+)/g)].map((m) => m[1]));
    const missing = [...used].filter((v) => !dark.has(v) && v !== "--text-size" && v !== "--fill");
    expect(missing).toEqual([]);
  });

  it("leaves the canvas of the transparent windows unpainted", () => {
    // A dark scheme on the root paints an opaque canvas under the card.
    expect(block(":root.popup")).toContain("color-scheme: normal");
    expect(css.indexOf(":root.popup {")).toBeGreaterThan(css.indexOf(':root[data-theme="light"] {'));
    expect(block(":root.popup body")).toContain("background: transparent");
  });

  it("overrides only variables the dark theme has, and declares each scheme", () => {
    expect([...light].filter((v) => !dark.has(v))).toEqual([]);
    expect(block(":root")).toContain("color-scheme: dark");
    expect(block(':root[data-theme="light"]')).toContain("color-scheme: light");
  });
});
