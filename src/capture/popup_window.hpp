#pragma once
// The popup window: placement next to the pointer, presenting, the
// presentation fallback and the outside-click watch. show_popup,
// dismiss_popup and set_escape_shortcut are declared in services.hpp.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/geometry.hpp"

namespace sv::app {
class App;
}

namespace sv::capture {

using app::App;

// Without a call of popup_present the popup shows itself after this long.
inline constexpr std::chrono::milliseconds kPresentFallback{400};
inline constexpr std::chrono::milliseconds kOutsideClickPass{40};

// Nearest integer, halves away from zero; saturated to the 32-bit range;
// NaN gives 0.
int32_t round_to_pixel(double v);
// Towards zero, saturated the same way.
int32_t truncate_to_pixel(double v);

// The popup's top-left corner (physical pixels) for a popup of `size` and
// the pointer at `pointer`: right of and below the pointer, flipped left or
// up when its far edge would pass the work area, then held inside the area's
// near edges. Without an area the corner is the pointer plus (6, 10).
platform::Position popup_position(platform::PointerPosition pointer, platform::Size size,
                                  const std::optional<platform::Rect>& area);

// Shows and focuses the popup, grabs Escape unless pinned and starts the
// outside-click watch unless it runs.
void present_popup(App& app);

// True when the pointer is outside the popup's outer rectangle (its border
// counts as inside); false when anything cannot be read.
bool cursor_outside_popup(App& app);

// The watch thread's body: hides the unpinned popup at a fresh left or right
// press outside it; ends once the popup is hidden.
void outside_click_watch(App& app);

}  // namespace sv::capture
