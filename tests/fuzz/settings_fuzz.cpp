// The settings file, the preferences and the AI settings: never a crash, and
// what decodes survives decode -> encode -> decode unchanged. The first byte
// picks the reader (settings file, preferences object, AI settings object).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "core/prefs.hpp"
#include "core/settings.hpp"
#include "engine/ai_settings.hpp"

namespace {

template <class Decode, class Encode>
void round_trip(std::string_view text, Decode decode, Encode encode) {
  auto value = sv::parse_json_strict(text);
  if (!value) return;
  auto first = decode(*value);
  if (!first) return;
  const sv::Json encoded = encode(*first);
  auto again = decode(encoded);
  if (!again || !(*again == *first) || sv::dump_compact(encode(*again)) != sv::dump_compact(encoded))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto first = sv::core::decode_settings(text);
      if (!first) return 0;
      const std::string encoded = sv::core::encode_settings(*first);
      auto again = sv::core::decode_settings(encoded);
      if (!again || !(*again == *first) || sv::core::encode_settings(*again) != encoded) std::abort();
      break;
    }
    case 1:
      round_trip(text, sv::core::decode_prefs, sv::core::encode_prefs);
      break;
    default:
      round_trip(text, sv::engine::decode_ai_settings, sv::engine::encode_ai_settings);
      break;
  }
  return 0;
}
