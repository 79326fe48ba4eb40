#include "platform/linux/tray_indicator.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/accelerator.hpp"
#include "platform/linux/app_icon.hpp"
#include "platform/linux/tray_fallback.hpp"

namespace sv::platform::linux_desktop {
namespace {

constexpr const char* kItemIdKey = "sv-item-id";
constexpr int kIconSize = 64;

void on_item_activate(GtkMenuItem* item, gpointer self) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id) static_cast<IndicatorTray*>(self)->on_item(id);
}

// Shown beside the label, and exported to the panel: the menu's D-Bus
// export reads an item's accelerator from its accel group ("shortcut").
// The group is attached to no window, so the keys do nothing of their own;
// the global shortcuts act.
void show_accelerator(GtkWidget* item, GtkAccelGroup* group, const std::string& accelerator) {
  if (accelerator.empty()) return;
  auto gtk_text = gtk_accelerator_text(accelerator);
  if (!gtk_text) return;  // shown without an accelerator
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(gtk_text->c_str(), &key, &mods);
  if (key == 0) return;
  gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
}

}  // namespace

Result<std::shared_ptr<IndicatorTray>> IndicatorTray::create(GtkLoop& loop, TrayIconSpec spec,
                                                             const std::filesystem::path& icon_dir) {
  if (spec.id.empty()) return err("a tray icon needs an id");
  std::shared_ptr<IndicatorTray> tray(new IndicatorTray(loop, std::move(spec)));
  Status built = ok();
  loop.invoke_sync([&] {
    std::error_code ec;
    std::filesystem::create_directories(icon_dir, ec);
    RgbaImage image = tray->spec_.icon ? *tray->spec_.icon : draw_app_icon(kIconSize);
    // A file path, not an icon-theme path: the indicator's fallback walks the
    // theme's search path past its end.
    std::string icon_file = (icon_dir / (tray->spec_.id + "-icon.png")).string();
    if (auto written = write_png(image, icon_file); !written) {
      built = written;
      return;
    }
    auto menu = tray->build_menu(tray->spec_.menu);
    if (!menu) {
      built = err(menu.error());
      return;
    }
    tray->menu_ = *menu;
    tray->indicator_ = new_tray_indicator(tray->spec_.id.c_str(), icon_file.c_str());
    if (!tray->indicator_) {
      built = err("could not create the tray icon");
      return;
    }
    app_indicator_set_icon_full(tray->indicator_, icon_file.c_str(), tray->spec_.tooltip.c_str());
    app_indicator_set_title(tray->indicator_, tray->spec_.tooltip.c_str());
    app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
    app_indicator_set_secondary_activate_target(tray->indicator_, tray->first_item_);
    app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  });
  if (!built) return err(built.error());
  return tray;
}

IndicatorTray::~IndicatorTray() {
  if (indicator_) g_object_unref(indicator_);
  if (accelerators_) g_object_unref(accelerators_);
}

Result<GtkWidget*> IndicatorTray::build_menu(const Menu& menu) {
  if (!accelerators_) accelerators_ = gtk_accel_group_new();
  GtkWidget* gtk_menu = gtk_menu_new();
  first_item_ = nullptr;
  for (const MenuEntry& entry : menu) {
    GtkWidget* item;
    if (entry.kind == MenuEntry::Kind::Separator) {
      item = gtk_separator_menu_item_new();
    } else {
      // A plain label: a "_" in a text (an update's version) is no mnemonic.
      item = gtk_menu_item_new_with_label(entry.label.c_str());
      g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
      gtk_widget_set_sensitive(item, entry.enabled);
      show_accelerator(item, accelerators_, entry.accelerator);
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
      if (!first_item_) first_item_ = item;
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), item);
  }
  return gtk_menu;
}

Status IndicatorTray::set_menu(const Menu& menu) {
  Status result = ok();
  loop_.invoke_sync([&] {
    auto built = build_menu(menu);
    if (!built) {
      result = err(built.error());
      return;
    }
    spec_.menu = menu;
    menu_ = *built;
    // The old target goes with the old menu.
    app_indicator_set_secondary_activate_target(indicator_, nullptr);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_secondary_activate_target(indicator_, first_item_);
  });
  return result;
}

void IndicatorTray::on_item(const std::string& item_id) {
  if (spec_.on_menu) spec_.on_menu(item_id);
}

}  // namespace sv::platform::linux_desktop
