/*
 * Converts GDK's monitor rectangles, given in application pixels, to physical pixels by
 * multiplying position and size by the monitor's integer scale factor.
 */
#include "platform/linux/gdk_monitors.hpp"

#include <gtk/gtk.h>

namespace sv::platform::linux_desktop {
namespace {

// At scale 2, a 1920x1080 monitor at x = 1920 becomes 3840x2160 at x = 3840.
Rect scaled(const GdkRectangle& r, int scale) {
  return Rect{r.x * scale, r.y * scale, static_cast<uint32_t>(r.width * scale),
              static_cast<uint32_t>(r.height * scale)};
}

}  // namespace

Monitor to_monitor(GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  return Monitor{scaled(geometry, scale), scaled(work_area, scale), static_cast<double>(scale)};
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  // Without a default display the list is empty.
  if (!display) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(to_monitor(m));
  }
  return out;
}

}  // namespace sv::platform::linux_desktop
