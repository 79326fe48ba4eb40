/*
 * Checks the tray menu as plain data: `tray_menu` takes a locale and an optional pending version
 * and returns the list of entries. The tests compare order, ids, labels and accelerators without
 * showing a menu.
 */
#include "app/tray_menu.hpp"

#include <gtest/gtest.h>

namespace sv::app {
namespace {

using platform::MenuEntry;

TEST(TrayMenu, EntriesInOrderWithTheirAccelerators) {
  const platform::Menu expected{
      MenuEntry::item("open", "Open Sorvane"),
      MenuEntry::separator(),
      MenuEntry::item("translate-selection", "Translate Selected Text", "Shift+CmdOrCtrl+1"),
      MenuEntry::item("translate-screen", "Capture Screen to Translate", "Shift+CmdOrCtrl+2"),
      MenuEntry::item("translate-clipboard", "Translate Clipboard"),
      MenuEntry::separator(),
      MenuEntry::item("settings", "Settings…", "CmdOrCtrl+,"),
      MenuEntry::separator(),
      MenuEntry::item("quit", "Quit Sorvane"),
  };
  // Compares whole menus, so a moved separator or a changed accelerator fails as well as a wrong
  // label.
  EXPECT_EQ(tray_menu("en", std::nullopt), expected);
  // Any other locale speaks English.
  EXPECT_EQ(tray_menu("de", std::nullopt), expected);
}

TEST(TrayMenu, VietnameseLabels) {
  std::vector<std::string> labels;
  for (const auto& e : tray_menu("vi", std::nullopt)) labels.push_back(e.label);
  // Separators have an empty label, so each "" marks one and the list also fixes their positions.
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Mở Sorvane", "", "Dịch văn bản đang chọn", "Chụp màn hình để dịch",
                                      "Dịch clipboard", "", "Cài đặt…", "", "Thoát Sorvane"}));
}

TEST(TrayMenu, PendingUpdateAddsTheInstallItemAboveQuit) {
  for (const char* locale : {"en", "vi"}) {
    SCOPED_TRACE(locale);
    auto menu = tray_menu(locale, std::string("1.2.3"));
    // The menu without an update has nine entries, separators included. The extra one takes index
    // 8, after the last separator, and pushes "quit" from 8 to 9.
    ASSERT_EQ(menu.size(), 10u);
    EXPECT_EQ(menu[8].id, "install-update");
    EXPECT_TRUE(menu[8].accelerator.empty());
    EXPECT_EQ(menu[9].id, "quit");
  }
  EXPECT_EQ(tray_menu("en", std::string("1.2.3"))[8].label, "Restart to update (1.2.3)");
  EXPECT_EQ(tray_menu("vi", std::string("2.0.0"))[8].label, "Khởi động lại để cập nhật (2.0.0)");
}

}  // namespace
}  // namespace sv::app
