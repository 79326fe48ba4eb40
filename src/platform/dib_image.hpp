#pragma once
// Device-independent bitmaps as other programs put them on the clipboard
// ("image/bmp" is a BMP file: a 14-byte file header before the DIB). The
// data is outside input: every size is checked against the bytes there.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::platform {

// Pixel count above which an image is refused (width x height x 4 bytes
// must stay within 256 MiB).
inline constexpr uint64_t kMaxImagePixels = 64ull << 20;

// A BMP file.
Result<RgbaImage> decode_bmp(std::string_view file);
// A bare DIB: header, masks, colour table, pixels, one after another.
Result<RgbaImage> decode_dib(std::string_view dib);

}  // namespace sv::platform
