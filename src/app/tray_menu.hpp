#pragma once
// The tray icon "main-tray" and its menu.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::core {
class App;
}  // namespace sv::core

namespace sv::app {

inline constexpr std::string_view kMainTrayId = "main-tray";

// The menu in `locale`, with the install item while `pending_version` is set.
platform::Menu tray_menu(std::string_view locale, const std::optional<std::string>& pending_version);

// Null when the icon does not exist.
std::shared_ptr<platform::TrayIcon> main_tray(core::App& app);

// The icon's description for the shell, with its handlers bound to `app`.
platform::TrayIconSpec main_tray_spec(core::App& app, std::string_view locale);

// Rebuilds the icon's menu in the interface locale in force ("en" while the
// application state is not registered yet). No icon: nothing to do.
Status refresh_tray_menu(core::App& app);

}  // namespace sv::app
