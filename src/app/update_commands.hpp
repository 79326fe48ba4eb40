#pragma once
// The update and link commands of the settings' about view (`open_link`,
// `update_status`, `update_install`) and the install both the command and
// the tray entry use.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::core {
class App;
class CommandTable;
}  // namespace sv::core

namespace sv::app {

// The maker's page of `page` ("home", "privacy", "terms", matched exactly).
std::optional<std::string_view> site_page_url(std::string_view page);

// The install of the pending update. Returns only on failure; the tray menu
// is rebuilt then, so its install entry goes with the update it offered.
Status install_update(core::App& app);

void register_update_commands(core::CommandTable& table);

}  // namespace sv::app
