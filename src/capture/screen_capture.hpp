#pragma once
// The screen capture: the user marks a region, its text is recognised and
// shown in the popup. The region never goes through the user's clipboard;
// only the OCR-copy switch puts the recognised text there.

#include <chrono>

namespace sv::core {
class App;
}

namespace sv::capture {

struct ScreenTimes {
  // The looks at the overlay while the user marks. The overlay tells when
  // it ends, so the wait has no deadline of its own.
  std::chrono::milliseconds snip_poll{15};
  // A recogniser that takes longer has hung: the capture gives up on it.
  std::chrono::milliseconds ocr_limit{30000};
};
inline constexpr ScreenTimes kScreenTimes{};

// Starts the screen capture on a thread of its own unless one runs, hiding a
// shown popup first; returns at once.
void start_screen_capture(core::App& app);

// The capture thread's body. Ends in one show_popup with origin "screen",
// or in nothing when the user cancelled the overlay. Clears the running
// flag before the popup opens.
void capture_screen_ocr(core::App& app);

}  // namespace sv::capture
