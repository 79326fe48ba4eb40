// Clipboard PNG images from other programs: neither a crash nor an image
// whose size disagrees with its pixels; a decoded image encodes and decodes
// to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/png_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto image = sv::platform::linux_desktop::decode_png(bytes);
  if (!image) return 0;
  if (image->pixels.size() != size_t(image->width) * image->height * 4) std::abort();
  auto encoded = sv::platform::linux_desktop::encode_png(*image);
  if (!encoded) std::abort();
  auto again = sv::platform::linux_desktop::decode_png(*encoded);
  if (!again || again->width != image->width || again->height != image->height ||
      again->pixels != image->pixels)
    std::abort();
  return 0;
}
