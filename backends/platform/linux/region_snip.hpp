#pragma once
// The region overlay: the screen, frozen, shown full screen with a
// crosshair and a hint; a drag marks a rectangle, Escape or a right click
// cancels. GTK thread only.

#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

// Gets the marked region in physical pixels, or none when cancelled.
using SnipDone = std::function<void(std::optional<RgbaImage>)>;

// Shows the overlay and returns; while one shows, a second start keeps it
// (and its first `done`).
Status start_region_snip(std::string hint, SnipDone done);
bool region_snip_showing();

}  // namespace sv::platform::linux_desktop
