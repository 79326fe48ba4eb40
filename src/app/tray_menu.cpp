#include "app/tray_menu.hpp"

#include "app/tray_actions.hpp"
#include "base/text.hpp"
#include "config/locales.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "updater/update_service.hpp"

namespace sv::app {

using core::App;

using platform::MenuEntry;

namespace {

// The menu with the version of the update waiting in the application's slot.
platform::Menu build_tray_menu(App& app, std::string_view locale) {
  return tray_menu(locale, updater::pending_update_version(app));
}

}  // namespace

platform::Menu tray_menu(std::string_view locale, const std::optional<std::string>& pending_version) {
  auto label = [&](std::string_view key) { return config::lookup_text(locale, key); };
  platform::Menu menu{
      MenuEntry::item("open", label("tray.open")),
      MenuEntry::separator(),
      MenuEntry::item("translate-selection", label("tray.translateSelection"), "Shift+CmdOrCtrl+1"),
      MenuEntry::item("translate-screen", label("tray.translateScreen"), "Shift+CmdOrCtrl+2"),
      MenuEntry::item("translate-clipboard", label("tray.translateClipboard")),
      MenuEntry::separator(),
      MenuEntry::item("settings", label("tray.settings"), "CmdOrCtrl+,"),
      MenuEntry::separator(),
  };
  if (pending_version) {
    menu.push_back(MenuEntry::item(
        "install-update", text::replace_all(label("tray.installUpdate"), "{version}", *pending_version)));
  }
  // No key quits the program here (the windows only hide), so the entry
  // names none.
  menu.push_back(MenuEntry::item("quit", label("tray.quit")));
  return menu;
}

std::shared_ptr<platform::TrayIcon> main_tray(App& app) { return app.shell().tray_by_id(kMainTrayId); }

platform::TrayIconSpec main_tray_spec(App& app, std::string_view locale) {
  platform::TrayIconSpec spec;
  spec.id = std::string(kMainTrayId);
  spec.tooltip = "Sorvane";
  spec.menu = build_tray_menu(app, locale);
  spec.menu_on_left_click = false;
  spec.on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  spec.on_icon = [&app](platform::TrayIconEventKind kind) { on_tray_icon_event(app, kind); };
  return spec;
}

Status refresh_tray_menu(App& app) {
  auto tray = main_tray(app);
  if (!tray) return ok();
  auto state = app.try_state();
  const std::string locale = state ? state->locale_copy() : std::string("en");
  return tray->set_menu(build_tray_menu(app, locale));
}

}  // namespace sv::app
