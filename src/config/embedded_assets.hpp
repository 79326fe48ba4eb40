#pragma once
// The front end's files as compiled into the program. The table is generated
// by the front-end build; without a front end an empty table stands in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sv::config {

struct EmbeddedAsset {
  std::string_view path;            // "/index.html"
  std::string_view mime_type;       // "text/html; charset=utf-8"
  std::span<const uint8_t> brotli;  // stored compressed
  size_t size = 0;                  // served (decompressed) size
};

// Every file, keyed by its path.
std::span<const EmbeddedAsset> embedded_assets();

// Policy hashes ("'sha256-…'") of the scripts, added to the policy of every
// page served.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace sv::config
