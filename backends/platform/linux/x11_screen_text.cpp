#include "platform/linux/x11_screen_text.hpp"

#include "platform/linux/region_snip.hpp"

namespace sv::platform::linux_desktop {

Status X11ScreenText::launch_region_snip(std::string_view hint) {
  // Showing the overlay is quick; the marking itself happens after we return.
  Status shown = err("the region overlay did not start");
  loop_.invoke_sync([&] {
    const bool was_showing = region_snip_showing();
    shown = start_region_snip(std::string(hint), [this](std::optional<RgbaImage> region) {
      // The region is there to take before the state tells of the mark.
      const bool marked = region.has_value();
      {
        std::lock_guard lock(region_mu_);
        region_ = std::move(region);
      }
      state_.store(marked ? SnipState::Marked : SnipState::Cancelled);
    });
    if (shown && !was_showing) {
      std::lock_guard lock(region_mu_);
      region_.reset();
      state_.store(SnipState::Showing);
    }
  });
  return shown;
}

Result<RgbaImage> X11ScreenText::take_marked_region() {
  std::lock_guard lock(region_mu_);
  if (!region_) return err("no region was marked");
  RgbaImage image = std::move(*region_);
  region_.reset();
  return image;
}

}  // namespace sv::platform::linux_desktop
