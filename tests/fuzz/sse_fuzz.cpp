// Event-stream reader: never crashes, stays within its caps, and reads the
// same items however the body is cut into chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sse_reader.hpp"

namespace {

// Small caps so that the fuzzer reaches the overlong-line paths.
constexpr sv::engine::SseLimits kLimits{64, 256};

std::vector<std::string> read_all(std::string_view body, size_t seed) {
  sv::engine::SseReader reader(kLimits);
  std::vector<std::string> items;
  auto drain = [&] {
    while (reader.has_next()) {
      auto item = reader.take_next();
      if (item) {
        if (item->data.size() > kLimits.max_data) std::abort();
        items.push_back(item->event + '\0' + item->data + '\0' + item->id);
      } else {
        items.push_back("!" + item.error());
      }
    }
  };
  size_t i = 0;
  while (i < body.size()) {
    // Chunk sizes from 1 to 16 bytes, derived from the seed; seed 0 feeds all at once.
    size_t n =
        seed == 0 ? body.size() : 1 + (seed = seed * 6364136223846793005ull + 1442695040888963407ull) % 16;
    reader.feed(body.substr(i, n));
    i += n;
    drain();
  }
  reader.finish();
  drain();
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (read_all(body, 0) != read_all(body, data[0] + 1u)) std::abort();
  return 0;
}
