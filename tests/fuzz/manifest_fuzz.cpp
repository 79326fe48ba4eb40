// Update manifest reader: never crashes, and what it accepts is what the
// updater relies on (a semantic version and an https package address).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/semver.hpp"
#include "updater/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = sv::updater::parse_manifest(text);
  if (!manifest.ok()) return 0;
  auto version = sv::updater::parse_semver(manifest->version);
  if (!version.ok() || !sv::updater::is_https_url(manifest->url)) std::abort();
  if (sv::updater::compare_semver(*version, *version) != 0) std::abort();
  return 0;
}
