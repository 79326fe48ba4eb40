#include "platform/linux/x11_screen_text.hpp"

#include "platform/linux/region_snip.hpp"

namespace sv::platform::linux_desktop {

Status X11ScreenText::launch_region_snip() {
  // Showing the overlay is quick; the marking itself happens after we return.
  Status shown = err("the region overlay did not start");
  loop_.invoke_sync([&] {
    shown = start_region_snip([this](std::optional<RgbaImage> region) {
      if (region) (void)clipboard_.write_image(std::move(*region));
    });
  });
  return shown;
}

}  // namespace sv::platform::linux_desktop
