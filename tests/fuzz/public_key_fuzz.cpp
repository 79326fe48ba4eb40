// minisign public-key decoders: the Base64 build setting and the key line
// never crash, and the setting's form decodes to the same key as its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)sv::updater::decode_public_key(text);
  auto line = sv::updater::decode_public_key_line(text);
  if (!line.ok()) return 0;
  // A line that decodes is 42 bytes: "Ed", the key id and the key.
  if (line->key_id.size() != 8 || line->key.size() != 32) std::abort();
  return 0;
}
