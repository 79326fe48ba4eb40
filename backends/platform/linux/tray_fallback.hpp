#pragma once
// The indicator, with a fallback of our own for trays that only embed
// XEmbed icons. The library's fallback renames its status icon after the
// icon's window exists, and GTK re-creates that window for the new name,
// which at each start logs "gdk_window_thaw_toplevel_updates: assertion
// failed"; ours names the window it has.

typedef struct _AppIndicator AppIndicator;

namespace sv::platform::linux_desktop {

// Like app_indicator_new with the "application status" category.
AppIndicator* new_tray_indicator(const char* id, const char* icon_file);

}  // namespace sv::platform::linux_desktop
