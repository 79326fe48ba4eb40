// Builds the front end: one script bundle and one style sheet with content-
// hashed names, the page that refers to them, and (with --cpp) the embedded-
// asset table the program serves them from.
//
//   node build.mjs [--outdir DIR] [--cpp FILE]

import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

function option(name) {
  const i = process.argv.indexOf(name);
  return i < 0 ? undefined : process.argv[i + 1];
}

if (!existsSync(join(here, "node_modules", "esbuild"))) {
  console.error("frontend: its npm packages are not installed; run scripts/install-deps first");
  process.exit(1);
}
const esbuild = await import("esbuild");
const { assetTableCpp } = await import("./asset-table.mjs");

const outdir = resolve(option("--outdir") ?? join(here, "dist"));
const cppFile = option("--cpp");

rmSync(outdir, { recursive: true, force: true });
mkdirSync(join(outdir, "assets"), { recursive: true });

const common = {
  bundle: true,
  minify: true,
  write: false,
  outdir,
  entryNames: "assets/[name]-[hash]",
  logLevel: "warning",
  legalComments: "none",
  target: ["es2022"],
};

async function buildOne(entry, options) {
  const result = await esbuild.build({ ...common, ...options, entryPoints: { index: join(here, entry) } });
  const files = result.outputFiles.filter((f) => !f.path.endsWith(".map"));
  if (files.length !== 1) throw new Error(`${entry}: expected one output, got ${files.length}`);
  return files[0];
}

const script = await buildOne("src/main.tsx", {
  format: "esm",
  jsx: "automatic",
  jsxImportSource: "preact",
  alias: { "@locales": resolve(here, "../src/config/locales") },
  charset: "utf8",
});
const style = await buildOne("style.css", { charset: "utf8" });

const url = (file) => "/" + file.path.slice(outdir.length + 1).split("\\").join("/");
const template = readFileSync(join(here, "index.html"), "utf8");
const page = template
  .replace('src="/src/main.tsx"', `src="${url(script)}"`)
  .replace('href="/style.css"', `href="${url(style)}"`);
if (page.includes("/src/main.tsx") || page.includes('"/style.css"')) throw new Error("index.html: entry tags not found");

const files = [
  { path: "/index.html", bytes: Buffer.from(page, "utf8") },
  { path: url(script), bytes: script.contents },
  { path: url(style), bytes: style.contents },
];
for (const f of files) writeFileSync(join(outdir, f.path), f.bytes);

if (cppFile) {
  const tmp = cppFile + ".tmp";
  mkdirSync(dirname(resolve(cppFile)), { recursive: true });
  writeFileSync(tmp, assetTableCpp(files));
  renameSync(tmp, cppFile);
}
for (const f of files) console.log(`frontend: ${f.path} ${f.bytes.length} bytes`);
