// The generated asset table against what it was made from.

import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliDecompressSync } from "node:zlib";
import { assetTableCpp, mimeType } from "../asset-table.mjs";

const frontend = join(dirname(fileURLToPath(import.meta.url)), "..");

// Reads the table back out of the C++ text.
function parseTable(cpp) {
  const arrays = new Map();
  for (const m of cpp.matchAll(/constexpr uint8_t (kAsset\d+)\[\] = \{([^}]*)\};/g)) {
    arrays.set(m[1], Buffer.from(m[2].split(",").filter((s) => s.trim()).map((s) => Number(s.trim()))));
  }
  const entries = [...cpp.matchAll(/\{"([^"]+)", "([^"]+)", std::span<const uint8_t>\((kAsset\d+)\), (\d+)\}/g)].map(
    (m) => ({ path: m[1], mime: m[2], stored: arrays.get(m[3]), size: Number(m[4]) }),
  );
  const hashes = [...cpp.matchAll(/"('sha256-[^']+')"/g)].map((m) => m[1]);
  return { entries, hashes };
}

const sha256 = (bytes) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;

describe("asset table", () => {
  it("stores every file losslessly with its path, type, served size and the script hash", () => {
    const files = [
      { path: "/index.html", bytes: Buffer.from("<!doctype html><p>Tiếng Việt</p>\n") },
      { path: "/assets/index-AB12.js", bytes: Buffer.from('console.log("⇧⌘ \\u0000 }");'.repeat(50)) },
      { path: "/assets/index-CD34.css", bytes: Buffer.from("") },
    ];
    const { entries, hashes } = parseTable(assetTableCpp(files));
    expect(entries.map((e) => [e.path, e.mime])).toEqual([
      ["/index.html", "text/html; charset=utf-8"],
      ["/assets/index-AB12.js", "text/javascript; charset=utf-8"],
      ["/assets/index-CD34.css", "text/css; charset=utf-8"],
    ]);
    entries.forEach((entry, i) => {
      expect(brotliDecompressSync(entry.stored).equals(files[i].bytes)).toBe(true);
      // Bytes, not characters: the page holds multi-byte text.
      expect(entry.size).toBe(files[i].bytes.length);
    });
    expect(hashes).toEqual([sha256(files[1].bytes)]);
    expect(hashes[0]).toHaveLength(53);
  });

  it("refuses files it has no type or no safe C++ text for", () => {
    expect(() => mimeType("/assets/logo.png")).toThrow(/MIME/);
    expect(() => assetTableCpp([{ path: '/a"b.js', bytes: Buffer.from("") }])).toThrow();
  });
});

describe("front-end build", () => {
  it("writes a page that loads the hashed bundle and style sheet named in the table", () => {
    const out = mkdtempSync(join(tmpdir(), "sv-frontend-"));
    try {
      const cpp = join(out, "assets.cpp");
      execFileSync(process.execPath, [join(frontend, "build.mjs"), "--outdir", join(out, "dist"), "--cpp", cpp], {
        stdio: "pipe",
      });
      const page = readFileSync(join(out, "dist", "index.html"), "utf8");
      expect(page).toMatch(/<html lang="en">/);
      expect(page).toContain('<div id="app"></div>');
      const script = page.match(/<script type="module" crossorigin src="(\/assets\/index-[A-Z0-9]+\.js)"><\/script>/)?.[1];
      const style = page.match(/<link rel="stylesheet" crossorigin href="(\/assets\/index-[A-Z0-9]+\.css)" \/>/)?.[1];
      expect(script && existsSync(join(out, "dist", script))).toBe(true);
      expect(style && existsSync(join(out, "dist", style))).toBe(true);
      expect(readdirSync(join(out, "dist", "assets"))).toHaveLength(2);

      const { entries, hashes } = parseTable(readFileSync(cpp, "utf8"));
      expect(entries.map((e) => e.path)).toEqual(["/index.html", script, style]);
      for (const entry of entries) {
        expect(brotliDecompressSync(entry.stored).equals(readFileSync(join(out, "dist", entry.path)))).toBe(true);
      }
      expect(hashes).toEqual([sha256(readFileSync(join(out, "dist", script)))]);
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  });
});
