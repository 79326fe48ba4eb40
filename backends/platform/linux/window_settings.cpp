#include "platform/linux/window_settings.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

namespace sv::platform::linux_desktop {
namespace {

// The initial dark preference of the desktop, so that Theme::System can
// give it back.
bool desktop_prefers_dark() {
  static const bool initial = [] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
  }();
  return initial;
}

}  // namespace

void apply_window_config(GtkWidget* window, WebKitWebView* view, const config::WindowConfig& config) {
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(config.min_width.value_or(0)));
    hints.min_height = static_cast<int>(std::lround(config.min_height.value_or(0)));
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(w, config.resizable);
  gtk_window_set_decorated(w, config.decorations);
  gtk_window_set_keep_above(w, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, config.skip_taskbar);
  if (config.visible_on_all_workspaces) gtk_window_stick(w);
  gtk_window_set_accept_focus(w, config.focusable);
  gtk_window_set_focus_on_map(w, config.focusable && config.focus_on_create);
  if (config.transparent) apply_transparency(window, view);
  if (!config.resizable) {
    // A window the user cannot resize takes its size from its content.
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::lround(config.width)),
                                static_cast<int>(std::lround(config.height)));
  }
}

void apply_transparency(GtkWidget* window, WebKitWebView* view) {
  // The RGBA visual also without a compositor: one may start later, and a
  // window cannot change its visual once shown. Meanwhile the page draws
  // its card edge to edge (WebWindow::tell_compositing).
  GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (visual) {
    gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
  }
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

WebKitSettings* new_web_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // Software compositing: far less memory, and a first show in a few
  // milliseconds instead of half a second.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  return settings;
}

void set_dark_preference(Theme theme) {
  bool initial = desktop_prefers_dark();
  gboolean dark = theme == Theme::Dark ? TRUE : theme == Theme::Light ? FALSE : (initial ? TRUE : FALSE);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace sv::platform::linux_desktop
