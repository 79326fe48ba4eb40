#pragma once
// The onboarding and dock flags, the permission report and start at sign-in.

namespace sv::core {
class CommandTable;
}  // namespace sv::core

namespace sv::app {

// get_onboarding_done, set_onboarding_done, get_show_in_dock,
// set_show_in_dock, get_permissions, request_permission, get_autostart,
// set_autostart.
void register_general_commands(core::CommandTable& table);

}  // namespace sv::app
