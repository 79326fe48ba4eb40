#pragma once
// The updater in the running application: its settings (the build's, with
// what tests change), the update loop on a thread of its own, the pending
// version and the install.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "updater/update_check.hpp"

namespace sv::core {
class App;
}

namespace sv::updater {

// The built-in configuration with the application's update options.
UpdateSettings update_settings(core::App& app);

// One cycle bound to the application: it fills the application's slot, emits
// "update-ready" to every window and then calls `refresh_tray_menu`.
std::unique_ptr<UpdateCycle> make_update_cycle(core::App& app, std::function<void()> refresh_tray_menu);

// Starts the update loop on a thread of its own and returns at once. Called
// once by setup, after the tray icon and the empty slot exist.
void start_update_loop(core::App& app, std::function<void()> refresh_tray_menu);

// {"version": ...} of the pending update; none when nothing waits or no
// slot is registered.
std::optional<std::string> pending_update_version(core::App& app);

// Takes the update out of the slot, verifies it again, replaces the
// executable, hands the clipboard over and restarts the program. Returns
// only on failure, with the text ("no pending update" when nothing waits).
// Call it on the loop thread.
Status install_pending_update(core::App& app);

}  // namespace sv::updater
