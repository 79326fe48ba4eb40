#include "platform/linux/png_image.hpp"

#include <png.h>

#include <cstring>

#include "platform/dib_image.hpp"

namespace sv::platform::linux_desktop {

Result<RgbaImage> decode_png(std::string_view bytes) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return err(std::string("the PNG cannot be read: ") + png.message);
  if (png.width == 0 || png.height == 0 || uint64_t(png.width) * png.height > kMaxImagePixels) {
    png_image_free(&png);
    return err("the PNG is too large");
  }
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(size_t(PNG_IMAGE_SIZE(png)));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return err("the PNG cannot be read: " + message);
  }
  return image;
}

Result<std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
    return err("the image has no valid size");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    return err(std::string("the PNG cannot be written: ") + png.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return err(std::string("the PNG cannot be written: ") + png.message);
  out.resize(size);
  return out;
}

}  // namespace sv::platform::linux_desktop
