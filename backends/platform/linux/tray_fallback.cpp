/*
 * Derives an indicator type whose fallback icon for XEmbed trays is built here instead of by the
 * library. The fallback creates a status icon, names its window, copies the indicator's icon,
 * title and status into it and connects signals both ways: changes of the indicator refresh the
 * icon, and clicks on the icon open the indicator's menu or activate its secondary target. When
 * the fallback ends, the indicator's handlers are cut before the library's own cleanup runs.
 */
#include "platform/linux/tray_fallback.hpp"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

// GtkStatusIcon is deprecated, yet it is the one XEmbed tray icon GTK3 has.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace sv::platform::linux_desktop {
namespace {

struct SvIndicator {
  AppIndicator parent;
};
struct SvIndicatorClass {
  AppIndicatorClass parent_class;
};

GType sv_indicator_get_type();
// Also defines sv_indicator_parent_class, through which unfallback reaches the library's method.
G_DEFINE_TYPE(SvIndicator, sv_indicator, APP_INDICATOR_TYPE)

void show_status(AppIndicator* indicator, GtkStatusIcon* icon) {
  // A null icon or title leaves what the status icon had; only the passive status hides it.
  if (const char* file = app_indicator_get_icon(indicator)) gtk_status_icon_set_from_file(icon, file);
  if (const char* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  gtk_status_icon_set_visible(icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
}

void on_indicator_changed(AppIndicator* indicator, gpointer icon) {
  show_status(indicator, GTK_STATUS_ICON(icon));
}

// The new-status signal passes a text before the user data, so it needs this signature:
// on_indicator_changed would take that text for the icon.
void on_status_changed(AppIndicator* indicator, const char*, gpointer icon) {
  show_status(indicator, GTK_STATUS_ICON(icon));
}

// A click opens the menu, as the indicator's own fallback does.
void pop_up_menu(AppIndicator* indicator) {
  GtkMenu* menu = app_indicator_get_menu(indicator);
  // Without an event GTK uses the one being handled, here the click, to place the menu.
  if (menu) gtk_menu_popup_at_pointer(menu, nullptr);
}

void on_activate(GtkStatusIcon*, gpointer indicator) { pop_up_menu(static_cast<AppIndicator*>(indicator)); }

void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer indicator) {
  pop_up_menu(static_cast<AppIndicator*>(indicator));
}

// A middle click activates the secondary target ("open").
gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer indicator) {
  // FALSE lets the other buttons go on to the icon's own handling, which emits "activate" and
  // "popup-menu".
  if (event->button != 2) return FALSE;
  GtkWidget* target = app_indicator_get_secondary_activate_target(static_cast<AppIndicator*>(indicator));
  if (target && gtk_widget_get_visible(target) && gtk_widget_is_sensitive(target))
    gtk_widget_activate(target);
  return TRUE;
}

// The window's class names the icon for the tray host, as the library's
// gtk_status_icon_set_name would, but on the window as it is.
void name_icon_window(GtkStatusIcon* icon, const char* id) {
  GdkDisplay* display = gdk_display_get_default();
  guint32 xid = gtk_status_icon_get_x11_window_id(icon);
  // The icon has an X window only on an X11 display; elsewhere there is nothing to name.
  if (!xid || !GDK_IS_X11_DISPLAY(display)) return;
  // The hint takes mutable pointers, so it gets a local copy, which Xlib needs only during the
  // call. Instance and class both carry the same name.
  std::string name(id);
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(gdk_x11_display_get_xdisplay(display), xid, &hint);
}

GtkStatusIcon* fallback(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new();
  name_icon_window(icon, app_indicator_get_id(indicator));
  show_status(indicator, icon);
  // The icon is the user data of both indicator handlers, which lets unfallback find them by it.
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(on_status_changed), icon);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(on_indicator_changed), icon);
  g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), indicator);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_button_release), indicator);
  return icon;
}

void unfallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  // The indicator outlives the icon: a handler left connected would use the icon after the parent
  // has released it.
  g_signal_handlers_disconnect_by_data(indicator, icon);
  APP_INDICATOR_CLASS(sv_indicator_parent_class)->unfallback(indicator, icon);
}

void sv_indicator_class_init(SvIndicatorClass* klass) {
  klass->parent_class.fallback = fallback;
  klass->parent_class.unfallback = unfallback;
}

void sv_indicator_init(SvIndicator*) {}

}  // namespace

AppIndicator* new_tray_indicator(const char* id, const char* icon_file) {
  // Properties given by name let the derived type be built, which app_indicator_new cannot do. The
  // caller owns the returned reference.
  return APP_INDICATOR(g_object_new(sv_indicator_get_type(), "id", id, "category", "ApplicationStatus",
                                    "icon-name", icon_file, nullptr));
}

}  // namespace sv::platform::linux_desktop

G_GNUC_END_IGNORE_DEPRECATIONS
