#pragma once
// The tray icon through Ayatana AppIndicator (a StatusNotifierItem, or an
// XEmbed icon where only such a tray host runs). There is no left-click
// event: the menu opens on any click, and a middle click reports
// TrayIconEventKind::MiddleClick.

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/shell.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace sv::platform::linux_desktop {

class IndicatorTray final : public TrayIcon {
 public:
  // `icon_dir` is a private folder where the icon's PNG file is written for
  // the tray host to read.
  static Result<std::shared_ptr<IndicatorTray>> create(GtkLoop& loop, TrayIconSpec spec,
                                                       const std::filesystem::path& icon_dir);
  ~IndicatorTray() override;

  const std::string& id() const override { return spec_.id; }
  Status set_menu(const Menu& menu) override;

  void on_item(const std::string& item_id);
  void on_middle_click();

 private:
  IndicatorTray(GtkLoop& loop, TrayIconSpec spec) : loop_(loop), spec_(std::move(spec)) {}
  Result<GtkWidget*> build_menu(const Menu& menu);

  GtkLoop& loop_;
  TrayIconSpec spec_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* middle_click_target_ = nullptr;
};

}  // namespace sv::platform::linux_desktop
