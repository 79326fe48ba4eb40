#pragma once
// The GTK and WebKit signals of one window, connected to its handlers: the
// page's bridge messages, what the view may load, page loads and crashes,
// presses (for dragging; with keys, for the caret's blinking), close
// requests, focus and mapping, and the screen's compositing manager coming
// or going.

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace sv::platform::linux_desktop {

class WebWindow;

// Messages posted to the bridge's handler "sv".
void connect_script_messages(WebKitUserContentManager* content, WebWindow* window);
void connect_view_signals(WebKitWebView* view, WebWindow* window);
void connect_window_signals(GtkWidget* gtk_window, WebWindow* window);

}  // namespace sv::platform::linux_desktop
