// Clipboard bitmaps from other programs: neither a crash nor an image whose
// size disagrees with its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dib_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto image : {sv::platform::decode_dib(bytes), sv::platform::decode_bmp(bytes)}) {
    if (image && image->pixels.size() != size_t(image->width) * image->height * 4) std::abort();
  }
  return 0;
}
