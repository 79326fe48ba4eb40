/*
 * Fetches the monitor list through the GTK loop anew for each call, with no cache. An empty list
 * is an error, while a point outside every monitor is a success with no value.
 */
#include "platform/linux/linux_screens.hpp"

#include "platform/linux/gdk_monitors.hpp"

namespace sv::platform::linux_desktop {

Result<std::vector<Monitor>> LinuxScreens::monitors() {
  std::vector<Monitor> out;
  loop_.invoke_sync([&] { out = all_monitors(); });
  if (out.empty()) return err("no monitor found");
  return out;
}

Result<std::optional<Monitor>> LinuxScreens::monitor_at(Position p) {
  auto all = monitors();
  if (!all) return err(all.error());
  for (const Monitor& m : *all)
    if (m.bounds.contains(p.x, p.y)) return std::optional<Monitor>{m};
  return std::optional<Monitor>{};
}

}  // namespace sv::platform::linux_desktop
