// Strict JSON reader: never crashes, and what it accepts survives a round trip
// through the writer unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = sv::parse_json_strict(text);
  if (!parsed.ok()) return 0;
  std::string compact = sv::dump_compact(*parsed);
  auto again = sv::parse_json_strict(compact);
  if (!again.ok() || sv::dump_compact(*again) != compact) std::abort();
  (void)sv::dump_pretty(*parsed);
  return 0;
}
