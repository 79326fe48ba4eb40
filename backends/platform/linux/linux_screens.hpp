/*
 * Declares the monitor source; it borrows the GTK loop by reference, so the loop has to outlive
 * it.
 */
#pragma once
// Monitors through GDK (physical pixels).

#include "platform/desktop.hpp"
#include "platform/linux/gtk_loop.hpp"

namespace sv::platform::linux_desktop {

class LinuxScreens final : public Screens {
 public:
  explicit LinuxScreens(GtkLoop& loop) : loop_(loop) {}
  Result<std::vector<Monitor>> monitors() override;
  Result<std::optional<Monitor>> monitor_at(Position p) override;

 private:
  GtkLoop& loop_;
};

}  // namespace sv::platform::linux_desktop
