#pragma once
// The tray icon through Ayatana AppIndicator (a StatusNotifierItem, or an
// XEmbed icon where only such a tray host runs). There is no left-click
// event: the menu opens on a click, and a middle click activates the menu's
// first item ("open"), which the indicator only does for an item on show.

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/shell.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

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
  // For tests: what the tray host shows.
  AppIndicator* indicator() const { return indicator_; }
  GtkWidget* menu_widget() const { return menu_; }

 private:
  IndicatorTray(GtkLoop& loop, TrayIconSpec spec) : loop_(loop), spec_(std::move(spec)) {}
  Result<GtkWidget*> build_menu(const Menu& menu);

  GtkLoop& loop_;
  TrayIconSpec spec_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* first_item_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
};

}  // namespace sv::platform::linux_desktop
