#pragma once
// What the application core uses of the updater.

#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace sv::app {
class App;
}

namespace sv::updater {

// A downloaded update waiting to be installed, under its own lock.
class PendingUpdateSlot {
 public:
  virtual ~PendingUpdateSlot() = default;
  virtual std::optional<std::string> version() const = 0;
};

// Starts the background update check on the run time and returns at once.
void start_update_check(app::App& app);
// A fresh, empty slot for setup to register.
std::shared_ptr<PendingUpdateSlot> new_pending_update_slot();
// The waiting update's version; none when nothing waits or no slot exists.
std::optional<std::string> pending_update_version(app::App& app);
// Takes the update out of the slot, verifies it, installs it and restarts;
// the error text otherwise ("no pending update" when nothing waits).
Status install_pending_update(app::App& app);

}  // namespace sv::updater
