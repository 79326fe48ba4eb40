/*
 * Draws the logo mark with cairo at whatever size is asked for and hands it on as straight-alpha
 * RGBA, which is then encoded as PNG. Installing draws the mark anew for each theme size instead
 * of scaling one picture, and touches only files whose bytes differ. Failures come back as a
 * Status; sizes written before a failure stay in place.
 */
#include "platform/linux/app_icon.hpp"

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/png_image.hpp"

namespace sv::platform::linux_desktop {

// Cairo joins the four corner arcs with straight edges by itself. The new sub-path keeps a line
// from being drawn from an earlier current point to the first arc.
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
  // Takes one byte of 0xRRGGBB as a fraction: shift 16 of 0x6f86e0 is 0x6f, 111 / 255 or about
  // 0.44.
  auto channel = [](uint32_t rgb, int shift) { return ((rgb >> shift) & 0xff) / 255.0; };
  cairo_pattern_t* gradient = cairo_pattern_create_linear(x, y, x + 20, y + 7);
  cairo_pattern_add_color_stop_rgb(gradient, 0, channel(from, 16), channel(from, 8), channel(from, 0));
  cairo_pattern_add_color_stop_rgb(gradient, 1, channel(to, 16), channel(to, 8), channel(to, 0));
  rounded_rect(cr, x, y, 20, 7, 3.5);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  // The context holds its own reference to the source, so this drops only ours.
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
  // From here on coordinates are on a 32 by 32 grid, whatever the size in pixels. The two
  // translations around the rotation make it turn about the centre (16, 16), not the corner.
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
  // Drawn last, so it lies over what came before. The first pill covers y 8 to 15 and this one 17
  // to 24; the slanted piece fills the gap between.
  pill(cr, 9, 17, 0x9a8fe0, 0xb6a6de);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);

  RgbaImage image;
  image.width = static_cast<uint32_t>(size);
  image.height = static_cast<uint32_t>(size);
  image.pixels.resize(static_cast<size_t>(size) * size * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < size; ++y) {
    // Rows are found by the stride, since cairo may pad them beyond size * 4 bytes.
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < size; ++x) {
      uint32_t argb = row[x];  // premultiplied, native endian
      uint32_t a = argb >> 24;
      auto unmultiply = [a](uint32_t c) {
        // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Fully
        // transparent pixels become 0, which also avoids dividing by zero.
        return a ? static_cast<uint8_t>((c * 255 + a / 2) / a) : uint8_t{0};
      };
      uint8_t* out = &image.pixels[(static_cast<size_t>(y) * size + x) * 4];
      out[0] = unmultiply((argb >> 16) & 0xff);
      out[1] = unmultiply((argb >> 8) & 0xff);
      out[2] = unmultiply(argb & 0xff);
      out[3] = static_cast<uint8_t>(a);
    }
  }
  // The pixel data belongs to the surface, so it goes only after the copy.
  cairo_surface_destroy(surface);
  return image;
}

Status write_png(const RgbaImage& image, const std::filesystem::path& file) {
  auto bytes = encode_png(image);
  if (!bytes) return err(bytes.error());
  auto written = write_file_atomically(file, *bytes);
  if (!written) return err("could not write the icon: " + written.error());
  return ok();
}

Status install_theme_icon(const std::filesystem::path& icons_dir, std::string_view name) {
  // The hicolor theme's sizes from the panel's 16 to a launcher's 256.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::path file = icons_dir / "hicolor" / folder / "apps" / (std::string(name) + ".png");
    auto bytes = encode_png(draw_app_icon(size));
    if (!bytes) return err(bytes.error());
    std::ifstream in(file, std::ios::binary);
    std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that can't be opened leaves the stream failed, so it counts as different and gets
    // written.
    if (in && old == *bytes) continue;
    in.close();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return err("could not create " + file.parent_path().string() + ": " + ec.message());
    SV_TRY(write_file_atomically(file, *bytes));
  }
  return ok();
}

}  // namespace sv::platform::linux_desktop
