/*
 * Answers monitor queries from a list that starts with the standard monitor and can be replaced as
 * a whole. While the failure flag is set both queries fail, but the list is kept for when it is
 * cleared.
 */
#include "platform/memory/memory_screens.hpp"

#include <utility>

namespace sv::platform::memory {

Monitor standard_monitor() { return Monitor{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0}; }

MemoryScreens::MemoryScreens() : monitors_{standard_monitor()} {}

Result<std::vector<Monitor>> MemoryScreens::monitors() {
  std::lock_guard lock(mu_);
  if (fail_) return err("the monitors cannot be read");
  return monitors_;
}

Result<std::optional<Monitor>> MemoryScreens::monitor_at(Position p) {
  std::lock_guard lock(mu_);
  if (fail_) return err("the monitors cannot be read");
  // Where bounds overlap the first monitor in the list wins. A point outside them all is a success
  // with an empty optional, not an error.
  for (const auto& m : monitors_)
    if (m.bounds.contains(p.x, p.y)) return std::optional<Monitor>(m);
  return std::optional<Monitor>();
}

void MemoryScreens::script_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(monitors);
}

void MemoryScreens::script_failure(bool fail) {
  std::lock_guard lock(mu_);
  fail_ = fail;
}

}  // namespace sv::platform::memory
