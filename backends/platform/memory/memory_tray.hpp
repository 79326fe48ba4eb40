#pragma once
// A tray icon of the memory shell: its menu as set, and clicks the test
// fires.

#include <mutex>
#include <optional>
#include <string>

#include "platform/shell.hpp"

namespace sv::platform::memory {

class MemoryTrayIcon final : public TrayIcon {
 public:
  explicit MemoryTrayIcon(TrayIconSpec spec);
  const std::string& id() const override { return spec_.id; }
  Status set_menu(const Menu& menu) override;

  const TrayIconSpec& spec() const { return spec_; }
  Menu menu() const;
  // Fires the handlers, as a click would (call on the loop thread).
  void click_item(const std::string& item_id);
  void click_icon(TrayIconEventKind kind);
  void script_set_menu_failure(std::optional<std::string> error);

 private:
  TrayIconSpec spec_;
  mutable std::mutex mu_;
  Menu menu_;
  std::optional<std::string> set_menu_failure_;
};

}  // namespace sv::platform::memory
