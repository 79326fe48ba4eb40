#pragma once
// Windows of other programs through EWMH: the active window, its process
// (_NET_WM_PID when the client runs on this host, else the X resource
// extension), activation, the managed top-level windows and their titles.

#include <memory>
#include <optional>

#include "platform/desktop.hpp"
#include "platform/linux/x11_connection.hpp"

namespace sv::platform::linux_desktop {

class X11Windows final : public Windows {
 public:
  explicit X11Windows(std::shared_ptr<SharedConnection> x) : x_(std::move(x)) {}
  std::optional<NativeWindowId> foreground_window() override;
  uint32_t window_pid(NativeWindowId id) override;
  Status activate_window(NativeWindowId id) override;
  std::vector<TopLevelWindow> top_level_windows() override;

  // The process that owns a selection ("PRIMARY"); none when nobody owns it
  // or the owner's process cannot be told.
  std::optional<uint32_t> selection_owner_pid(const char* selection);

 private:
  std::shared_ptr<SharedConnection> x_;
};

}  // namespace sv::platform::linux_desktop
