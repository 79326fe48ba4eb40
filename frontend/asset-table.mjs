// Turns the built front end into the C++ table the program serves its pages
// from: each file Brotli-compressed, with its path, MIME type and served size,
// and the policy hash of the script bundle.

import { createHash } from "node:crypto";
import { brotliCompressSync, constants } from "node:zlib";

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
};

export function mimeType(path) {
  const dot = path.lastIndexOf(".");
  const type = dot < 0 ? undefined : MIME[path.slice(dot)];
  if (!type) throw new Error(`no MIME type for ${path}`);
  return type;
}

export function scriptHash(bytes) {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

export function compress(bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT,
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

function cString(text) {
  // Paths and hashes are plain ASCII; anything else is a build defect.
  if (!/^[\x20-\x7e]*$/.test(text) || /["\\]/.test(text)) throw new Error(`unexpected text ${text}`);
  return `"${text}"`;
}

function byteRows(bytes) {
  const rows = [];
  for (let i = 0; i < bytes.length; i += 24) {
    rows.push("    " + Array.from(bytes.subarray(i, i + 24), (b) => `0x${b.toString(16).padStart(2, "0")},`).join(""));
  }
  return rows.join("\n");
}

// files: [{ path: "/index.html", bytes: Uint8Array }] in serving order.
export function assetTableCpp(files) {
  const scripts = files.filter((f) => f.path.endsWith(".js"));
  const arrays = files.map((f, i) => {
    const packed = compress(f.bytes);
    return `constexpr uint8_t kAsset${i}[] = {\n${byteRows(packed)}\n};`;
  });
  const entries = files.map(
    (f, i) => `    {${cString(f.path)}, ${cString(mimeType(f.path))}, std::span<const uint8_t>(kAsset${i}), ${f.bytes.length}},`,
  );
  const hashes = scripts.map((f) => `    ${cString(scriptHash(f.bytes))},`);
  return `// Generated from the built front end; rebuilt with it. Do not edit.
#include <cstdint>
#include <span>
#include <string_view>

#include "config/embedded_assets.hpp"

namespace sv::config {
namespace {

${arrays.join("\n\n")}

constexpr EmbeddedAsset kAssets[] = {
${entries.join("\n")}
};

constexpr std::string_view kScriptHashes[] = {
${hashes.join("\n")}
};

}  // namespace

std::span<const EmbeddedAsset> embedded_assets() { return kAssets; }

std::span<const std::string_view> embedded_script_hashes() { return kScriptHashes; }

}  // namespace sv::config
`;
}
