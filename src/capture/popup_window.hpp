#pragma once
// The popup window: showing it with a capture's payload, placement next to
// the pointer, presenting, the presentation fallback, hiding, the Escape
// grab and the outside-click watch.

#include <chrono>
#include <cstdint>
#include <optional>

#include "capture/popup_state.hpp"
#include "platform/geometry.hpp"
#include "platform/shell.hpp"

namespace sv::core {
class App;
}

namespace sv::capture {

// Without a call of popup_present the popup shows itself after this long.
inline constexpr std::chrono::milliseconds kPresentFallback{400};
inline constexpr std::chrono::milliseconds kOutsideClickPass{40};
// Registered while the unpinned popup is shown.
inline constexpr platform::Shortcut kEscapeShortcut{0, platform::Key::Escape};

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

// Places the hidden popup next to the pointer, stores the payload and the
// source process as one record and emits "popup-show" in the same step (two
// shows at once are announced in the order they were stored), then starts
// the presentation fallback.
void show_popup(core::App& app, const PopupPayload& payload, std::optional<uint32_t> source_pid);

// Shows and focuses the popup, grabs Escape unless pinned and starts the
// outside-click watch unless it runs.
void present_popup(core::App& app);

// Hides the popup, lets go of Escape and emits "popup-hidden" (also when it
// was hidden already).
void hide_popup(core::App& app);
void set_escape_shortcut(core::App& app, bool on);

// True when the pointer is outside the popup's outer rectangle (its border
// counts as inside); false when anything cannot be read.
bool cursor_outside_popup(core::App& app);

// The watch thread's body: hides the unpinned popup at a fresh left or right
// press outside it; ends once the popup is hidden.
void outside_click_watch(core::App& app);

}  // namespace sv::capture
