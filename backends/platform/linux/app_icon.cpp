#include "platform/linux/app_icon.hpp"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <string>

namespace sv::platform::linux_desktop {

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {

void pill(cairo_t* cr, double x, double y, uint32_t from, uint32_t to) {
  auto channel = [](uint32_t rgb, int shift) { return ((rgb >> shift) & 0xff) / 255.0; };
  cairo_pattern_t* gradient = cairo_pattern_create_linear(x, y, x + 20, y + 7);
  cairo_pattern_add_color_stop_rgb(gradient, 0, channel(from, 16), channel(from, 8), channel(from, 0));
  cairo_pattern_add_color_stop_rgb(gradient, 1, channel(to, 16), channel(to, 8), channel(to, 0));
  rounded_rect(cr, x, y, 20, 7, 3.5);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  // The highlight just below the top edge.
  cairo_rectangle(cr, x + 2.5, y + 1, 15, 1.2);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.28);
  cairo_fill(cr);
}

}  // namespace

RgbaImage draw_app_icon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size / 32.0, size / 32.0);
  cairo_translate(cr, 16, 16);
  cairo_rotate(cr, -24 * M_PI / 180);
  cairo_translate(cr, -16, -16);
  pill(cr, 3, 8, 0x6f86e0, 0x7779c9);
  // The slanted piece joining the two pills.
  cairo_move_to(cr, 13, 15);
  cairo_line_to(cr, 21, 15);
  cairo_line_to(cr, 19, 17);
  cairo_line_to(cr, 11, 17);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0x5a / 255.0, 0x5c / 255.0, 0xa8 / 255.0, 0.75);
  cairo_fill(cr);
  pill(cr, 9, 17, 0x9a8fe0, 0xb6a6de);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  RgbaImage image;
  image.width = static_cast<uint32_t>(size);
  image.height = static_cast<uint32_t>(size);
  image.pixels.resize(static_cast<size_t>(size) * size * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < size; ++x) {
      uint32_t argb = row[x];  // premultiplied, native endian
      uint32_t a = argb >> 24;
      auto unmultiply = [a](uint32_t c) {
        return a ? static_cast<uint8_t>((c * 255 + a / 2) / a) : uint8_t{0};
      };
      uint8_t* out = &image.pixels[(static_cast<size_t>(y) * size + x) * 4];
      out[0] = unmultiply((argb >> 16) & 0xff);
      out[1] = unmultiply((argb >> 8) & 0xff);
      out[2] = unmultiply(argb & 0xff);
      out[3] = static_cast<uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

Status write_png(const RgbaImage& image, const std::filesystem::path& file) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t{image.width} * image.height * 4)
    return err("the icon image is malformed");
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               static_cast<int>(image.width * 4), nullptr, nullptr);
  std::string temp = file.string() + ".tmp";
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, temp.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return err("could not write the icon: " + message);
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) return err("could not write the icon: " + ec.message());
  return ok();
}

}  // namespace sv::platform::linux_desktop
