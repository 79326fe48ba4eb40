#pragma once
// The window's settings from the built-in configuration, put on the GTK
// window and its view: title, sizes, decorations, stacking, taskbar and
// focus behaviour, and transparency; and the program's dark preference.

#include "config/context.hpp"
#include "platform/shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitSettings WebKitSettings;

namespace sv::platform::linux_desktop {

// Before the window first shows (GTK thread).
void apply_window_config(GtkWidget* window, WebKitWebView* view, const config::WindowConfig& config);

// A see-through window: the screen's RGBA visual, and a clear page
// background.
void apply_transparency(GtkWidget* window, WebKitWebView* view);

// The settings every view of the program shares (a new reference).
WebKitSettings* new_web_settings();

// GTK3 has one dark preference for the whole program; the pages read it as
// their system colour scheme. Theme::System gives back the desktop's own.
void set_dark_preference(Theme theme);

}  // namespace sv::platform::linux_desktop
