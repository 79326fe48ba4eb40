#pragma once
// PNG for clipboard images: decoding what other programs offer (outside
// input, size-capped) and encoding the region we put there.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

Result<RgbaImage> decode_png(std::string_view bytes);
Result<std::string> encode_png(const RgbaImage& image);

}  // namespace sv::platform::linux_desktop
