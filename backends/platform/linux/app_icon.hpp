#pragma once
// The program's icon, drawn at run time (the logo mark), and PNG files of
// RGBA images for the tray host.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/shell.hpp"

typedef struct _cairo cairo_t;

namespace sv::platform::linux_desktop {

// A rectangle with corners of radius `r` as the current path.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

// The logo mark as a square RGBA image of `size` pixels.
RgbaImage draw_app_icon(int size);

// Writes `image` as a PNG file, replacing what is there.
Status write_png(const RgbaImage& image, const std::filesystem::path& file);

// The logo mark at each size of the hicolor theme's application icons, as
// `icons_dir`/hicolor/NxN/apps/`name`.png, where the icon theme finds
// `Icon=name` of a desktop entry. Files already holding the picture stay.
Status install_theme_icon(const std::filesystem::path& icons_dir, std::string_view name);

}  // namespace sv::platform::linux_desktop
