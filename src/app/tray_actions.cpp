#include "app/tray_actions.hpp"

#include "app/update_commands.hpp"
#include "base/log.hpp"
#include "capture/clipboard_capture.hpp"
#include "capture/screen_capture.hpp"
#include "capture/selection_capture.hpp"
#include "core/app.hpp"
#include "core/main_window.hpp"

namespace sv::app {

using core::App;
using core::show_main_window;

void on_tray_menu_event(App& app, const std::string& item_id) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "settings") {
    show_main_window(app);
    (void)app.shell().emit_to("main", "open-settings", "null");
  } else if (item_id == "translate-selection") {
    capture::start_selection_capture(app);
  } else if (item_id == "translate-screen") {
    capture::start_screen_capture(app);
  } else if (item_id == "translate-clipboard") {
    capture::capture_clipboard(app);
  } else if (item_id == "install-update") {
    auto installed = install_update(app);
    if (!installed) log::line("Cài bản cập nhật lỗi: " + installed.error());
  } else if (item_id == "quit") {
    app.shell().loop().quit(0);
  }
}

void on_tray_icon_event(App& app, platform::TrayIconEventKind kind) {
  // The indicator on Linux reports no left click; its middle click stands in.
  if (kind == platform::TrayIconEventKind::LeftClickReleased ||
      kind == platform::TrayIconEventKind::MiddleClick) {
    show_main_window(app);
  }
}

}  // namespace sv::app
