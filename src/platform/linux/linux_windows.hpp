#pragma once
// Windows of other programs. A stand-in until the capture work: nothing is
// known about them yet.

#include "platform/desktop.hpp"

namespace sv::platform::linux_desktop {

class LinuxWindows final : public Windows {
 public:
  std::optional<NativeWindowId> foreground_window() override { return std::nullopt; }
  uint32_t window_pid(NativeWindowId) override { return 0; }
  Status activate_window(NativeWindowId) override {
    return err("activating other windows is not available yet");
  }
  std::vector<TopLevelWindow> top_level_windows() override { return {}; }
};

}  // namespace sv::platform::linux_desktop
