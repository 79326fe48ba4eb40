/*
 * Holds a tray icon's specification and its current menu, and calls the specification's handlers
 * for scripted clicks. The handlers run without the lock, so a click may replace the menu.
 */
#include "platform/memory/memory_tray.hpp"

namespace sv::platform::memory {

// menu_ copies from spec_, which works because spec_ is declared first. Later set_menu calls leave
// spec().menu at the initial menu.
MemoryTrayIcon::MemoryTrayIcon(TrayIconSpec spec) : spec_(std::move(spec)), menu_(spec_.menu) {}

Status MemoryTrayIcon::set_menu(const Menu& menu) {
  std::lock_guard lock(mu_);
  if (set_menu_failure_) return err(*set_menu_failure_);
  menu_ = menu;
  return ok();
}

Menu MemoryTrayIcon::menu() const {
  std::lock_guard lock(mu_);
  return menu_;
}

void MemoryTrayIcon::click_item(const std::string& item_id) {
  if (spec_.on_menu) spec_.on_menu(item_id);
}

void MemoryTrayIcon::click_icon(TrayIconEventKind kind) {
  if (spec_.on_icon) spec_.on_icon(kind);
}

void MemoryTrayIcon::script_set_menu_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  set_menu_failure_ = std::move(error);
}

}  // namespace sv::platform::memory
