#pragma once
// The monitors the memory back end pretends to have.

#include <mutex>
#include <vector>

#include "platform/desktop.hpp"

namespace sv::platform::memory {

// The desktop the memory back end pretends to have: one 1920x1080 monitor at
// 0,0, scale 1, its work area minus a 40 px bottom panel.
Monitor standard_monitor();

class MemoryScreens final : public Screens {
 public:
  MemoryScreens();  // standard_monitor() alone
  Result<std::vector<Monitor>> monitors() override;
  Result<std::optional<Monitor>> monitor_at(Position p) override;
  void script_monitors(std::vector<Monitor> monitors);
  void script_failure(bool fail);

 private:
  mutable std::mutex mu_;
  std::vector<Monitor> monitors_;
  bool fail_ = false;
};

}  // namespace sv::platform::memory
