#pragma once
// The tray icon's and the tray menu's handlers.

#include <string>

#include "platform/shell.hpp"

namespace sv::core {
class App;
}  // namespace sv::core

namespace sv::app {

void on_tray_menu_event(core::App& app, const std::string& item_id);
void on_tray_icon_event(core::App& app, platform::TrayIconEventKind kind);

}  // namespace sv::app
