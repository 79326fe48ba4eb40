#pragma once
// The bubble window: sized for its style and the interface language, placed
// beside the pointer, told its style by "bubble-show" before it shows, hidden
// by itself 5 s after a showing once the pointer is off it; and the command
// `bubble_translate` that hands the selection it offers to the popup.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "platform/geometry.hpp"

namespace sv::core {
class App;
class CommandTable;
}  // namespace sv::core

namespace sv::capture {

inline constexpr double kBubbleHeight = 46;
inline constexpr double kBubbleGap = 8;  // logical pixels between pointer and bubble
inline constexpr std::chrono::milliseconds kBubbleAutoHideCheck{250};
inline constexpr std::chrono::milliseconds kBubbleShortestShowing{5000};

// Logical width: 46 for the icon, else 104 in Vietnamese and 124 otherwise.
double bubble_width(bool icon, std::string_view locale);

// The top-left corner (physical pixels) for a bubble `width` logical pixels
// wide at scale `s`: above and right of the pointer, below it when that
// passes the area's top, left of it when it passes the area's right edge,
// never above or left of the area. Without an area, the first guess.
platform::Position bubble_position(platform::PointerPosition pointer, double s, double width,
                                   const std::optional<platform::Rect>& area);

// {"style": "icon" | "text"}
Json bubble_payload_json(bool icon);

// The edges count as over.
bool point_over(platform::PointerPosition p, platform::Position origin, platform::Size size);

// Whether the auto-hide watch of a showing that began at `started` hides
// the bubble now.
bool auto_hide_due(Clock::Monotonic started, Clock::Monotonic now, bool pointer_over);

void show_bubble(core::App& app);
// Hides the bubble when it is shown.
void hide_bubble(core::App& app);
bool cursor_over_bubble(core::App& app);
// The watch of the showing that raised the generation to `generation`.
void bubble_auto_hide(core::App& app, uint64_t generation);

// bubble_translate.
void register_bubble_commands(core::CommandTable& table);

}  // namespace sv::capture
