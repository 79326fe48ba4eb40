#pragma once
// GDK monitors in the shell's terms (physical pixels).

#include <optional>
#include <vector>

#include "platform/geometry.hpp"

typedef struct _GdkMonitor GdkMonitor;

namespace sv::platform::linux_desktop {

Monitor to_monitor(GdkMonitor* monitor);
// Every monitor of the default display (loop thread).
std::vector<Monitor> all_monitors();

}  // namespace sv::platform::linux_desktop
