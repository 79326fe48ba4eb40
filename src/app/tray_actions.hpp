#pragma once
// The tray icon's and the tray menu's handlers.

#include <string>

#include "platform/shell.hpp"

namespace sv::app {

class App;

void on_tray_menu_event(App& app, const std::string& item_id);
void on_tray_icon_event(App& app, platform::TrayIconEventKind kind);

}  // namespace sv::app
