#pragma once
// Where a GTK window is, how large, and on which monitor, in the physical
// pixels of the Window interface; before it maps, where GTK will put it.
// GTK thread only.

#include <optional>
#include <utility>

#include "platform/shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_region cairo_region_t;

namespace sv::platform::linux_desktop {

Position window_position(GtkWidget* window);
Size window_size(GtkWidget* window);
// Moves the window to `p`; gives the logical position asked for.
std::pair<int, int> move_window(GtkWidget* window, Position p);
std::optional<Monitor> window_monitor(GtkWidget* window);
// The pixels of `area`, row by row (a window's input shape).
cairo_region_t* rounded_region(const RoundedArea& area);

}  // namespace sv::platform::linux_desktop
