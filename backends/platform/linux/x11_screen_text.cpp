#include "platform/linux/x11_screen_text.hpp"

#include "platform/linux/region_snip.hpp"

namespace sv::platform::linux_desktop {

Status X11ScreenText::launch_region_snip(std::string_view hint) {
  // Showing the overlay is quick; the marking itself happens after we return.
  Status shown = err("the region overlay did not start");
  loop_.invoke_sync([&] {
    const bool was_showing = region_snip_showing();
    shown = start_region_snip(std::string(hint), [this](std::optional<RgbaImage> region) {
      // The image goes to the clipboard before the state tells of the mark.
      if (region) (void)clipboard_.write_image(std::move(*region));
      state_.store(region ? SnipState::Marked : SnipState::Cancelled);
    });
    if (shown && !was_showing) state_.store(SnipState::Showing);
  });
  return shown;
}

}  // namespace sv::platform::linux_desktop
