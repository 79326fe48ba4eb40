/*
 * Converts between GTK's logical pixels and physical ones by the window's integer scale factor,
 * finds the window's monitor, and builds a rounded input shape as one-pixel-high spans.
 */
#include "platform/linux/window_geometry.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/gdk_monitors.hpp"

namespace sv::platform::linux_desktop {
namespace {

// The window with its frame in logical pixels, and the scale to physical
// ones.
std::pair<GdkRectangle, int> outer_frame(GtkWidget* window) {
  GdkRectangle frame{};
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  // Frame extents count only once the window is mapped; until then GTK's own position and size
  // stand in, without a frame that does not exist yet.
  if (gdk_window && gtk_widget_get_mapped(window)) {
    gdk_window_get_frame_extents(gdk_window, &frame);
  } else {
    gtk_window_get_position(GTK_WINDOW(window), &frame.x, &frame.y);
    gtk_window_get_size(GTK_WINDOW(window), &frame.width, &frame.height);
  }
  return {frame, gtk_widget_get_scale_factor(window)};
}

}  // namespace

Position window_position(GtkWidget* window) {
  auto [frame, scale] = outer_frame(window);
  return Position{frame.x * scale, frame.y * scale};
}

Size window_size(GtkWidget* window) {
  auto [frame, scale] = outer_frame(window);
  return Size{static_cast<uint32_t>(frame.width * scale), static_cast<uint32_t>(frame.height * scale)};
}

std::pair<int, int> move_window(GtkWidget* window, Position p) {
  int scale = gtk_widget_get_scale_factor(window);
  // Integer division drops the remainder: at scale 2, x 301 becomes 150, which window_position
  // reads back as 300.
  int x = p.x / scale, y = p.y / scale;
  gtk_window_move(GTK_WINDOW(window), x, y);
  return {x, y};
}

std::optional<Monitor> window_monitor(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkMonitor* monitor = nullptr;
  if (gdk_window) {
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  } else {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) return std::nullopt;
  return to_monitor(monitor);
}

cairo_region_t* rounded_region(const RoundedArea& area) {
  cairo_region_t* region = cairo_region_create();
  // The radius is at most half the shorter side: 50 on a 100 by 40 area becomes 20.
  const double r = std::clamp(area.radius, 0.0, std::min(area.width, area.height) / 2);
  const int rows = static_cast<int>(std::lround(area.height));
  for (int row = 0; row < rows; ++row) {
    // The row's middle against the corner circles above and below.
    const double mid = row + 0.5;
    // off is the row's vertical distance from the corner circles' centre line, 0 between the
    // corners. For 100 by 40 at x 0 with radius 10, row 0 has off 9.5 and inset about 6.88, so it
    // spans 7 to 93; row 10 has inset 0 and spans 0 to 100.
    const double off = mid < r ? r - mid : mid > area.height - r ? mid - (area.height - r) : 0.0;
    const double inset = r - std::sqrt(std::max(0.0, r * r - off * off));
    const int left = static_cast<int>(std::lround(area.x + inset));
    const int right = static_cast<int>(std::lround(area.x + area.width - inset));
    if (right <= left) continue;
    cairo_rectangle_int_t span{left, static_cast<int>(std::lround(area.y)) + row, right - left, 1};
    cairo_region_union_rectangle(region, &span);
  }
  // The caller owns the region and frees it with cairo_region_destroy; an area of zero height or
  // width gives an empty one.
  return region;
}

}  // namespace sv::platform::linux_desktop
