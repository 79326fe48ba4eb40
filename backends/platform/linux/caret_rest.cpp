#include "platform/linux/caret_rest.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace sv::platform::linux_desktop {
namespace {

constexpr const char* kBlink = "gtk-cursor-blink";
constexpr const char* kBlinkTime = "gtk-cursor-blink-time";
// A caret blinking when the blink time changes may stop hidden. WebKit starts
// a caret shown, with the blink time of that moment, when its view gains the
// focus (it shows once the box repaints, as our boxes do when their focus
// style changes); a focus change undone in the same loop turn is lost, so
// the view gets the focus back a little later.
constexpr unsigned kRefocusMs = 20;

void send_focus(GtkWidget* view, bool in) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (!window) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(window));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = in ? TRUE : FALSE;
  gtk_widget_send_focus_change(view, event);
  gdk_event_free(event);
}

bool desktop_blinks(GtkSettings* settings) {
  gboolean blink = TRUE;
  g_object_get(settings, kBlink, &blink, nullptr);
  return blink != FALSE;
}

int64_t timeout_ms(GtkSettings* settings) {
  int seconds = 10;
  g_object_get(settings, "gtk-cursor-blink-timeout", &seconds, nullptr);
  return static_cast<int64_t>(std::max(seconds, 1)) * 1000;
}

// The view is its window's focus, and the window has the keyboard.
bool holds_focus(GtkWidget* view) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  return GTK_IS_WINDOW(top) && gtk_window_has_toplevel_focus(GTK_WINDOW(top)) &&
         gtk_window_get_focus(GTK_WINDOW(top)) == view;
}

}  // namespace

CaretRest::CaretRest() : settings_(gtk_settings_get_default()) {
  if (!settings_) return;
  g_object_ref(settings_);
  desktop_blink_ = desktop_blinks(settings_);
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_BOOLEAN);
    // Set by the desktop's settings daemon, or GTK's own from its files.
    if (!gdk_screen_get_setting(gdk_screen_get_default(), kBlink, &value)) unset_blink_ = desktop_blink_;
    g_value_unset(&value);
    xsettings_atom_ = gdk_x11_get_xatom_by_name_for_display(display, "_XSETTINGS_SETTINGS");
    manager_atom_ = gdk_x11_get_xatom_by_name_for_display(display, "MANAGER");
    gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&CaretRest::on_x_event), this);
  }
  g_signal_connect(settings_, "notify::gtk-cursor-blink", G_CALLBACK(on_blink_changed), this);
  if (!desktop_blink_) hold();
}

CaretRest::~CaretRest() {
  if (timer_) g_source_remove(timer_);
  if (refocus_) g_source_remove(refocus_);
  if (desktop_check_) g_source_remove(desktop_check_);
  if (xsettings_atom_)
    gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&CaretRest::on_x_event), this);
  watch(nullptr);
  if (!settings_) return;
  g_signal_handlers_disconnect_by_data(settings_, this);
  // The desktop's own values again, for whatever stays in this process.
  if (resting_ || steady_) gtk_settings_reset_property(settings_, kBlinkTime);
  if (steady_) gtk_settings_reset_property(settings_, kBlink);
  g_object_unref(settings_);
}

void CaretRest::wake(GtkWidget* view) {
  last_input_us_ = g_get_monotonic_time();
  if (refocus_) refocus();
  watch(view);
  if (!settings_ || steady_) return;
  if (resting_) {
    resting_ = false;
    gtk_settings_reset_property(settings_, kBlinkTime);
  }
  if (!timer_) arm(timeout_ms(settings_));
}

void CaretRest::leave(GtkWidget* view) {
  if (view != focused_) return;
  if (refocus_) {
    g_source_remove(refocus_);
    refocus_ = 0;
  }
  if (timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  watch(nullptr);
}

void CaretRest::arm(int64_t delay_ms) {
  timer_ = g_timeout_add(static_cast<unsigned>(std::clamp<int64_t>(delay_ms, 1, G_MAXINT)),
                         &CaretRest::on_timeout, this);
}

int CaretRest::on_timeout(void* self) {
  auto* rest = static_cast<CaretRest*>(self);
  rest->timer_ = 0;
  // Input since the timer was armed moves the rest on, without a timer per key.
  int64_t quiet_ms = (g_get_monotonic_time() - rest->last_input_us_) / 1000;
  int64_t timeout = timeout_ms(rest->settings_);
  if (quiet_ms < timeout)
    rest->arm(timeout - quiet_ms);
  else
    rest->rest();
  return G_SOURCE_REMOVE;
}

void CaretRest::rest() {
  if (!focused_ || steady_ || resting_) return;
  resting_ = true;
  g_object_set(settings_, kBlinkTime, G_MAXINT, nullptr);
  restart_caret();
}

void CaretRest::restart_caret() {
  if (!focused_ || refocus_ || !holds_focus(focused_)) return;
  send_focus(focused_, false);
  refocus_ = g_timeout_add(kRefocusMs, &CaretRest::on_refocus, this);
}

int CaretRest::on_refocus(void* self) {
  auto* rest = static_cast<CaretRest*>(self);
  rest->refocus_ = 0;
  rest->refocus();
  return G_SOURCE_REMOVE;
}

void CaretRest::refocus() {
  if (refocus_) {
    g_source_remove(refocus_);
    refocus_ = 0;
  }
  if (!focused_ || !holds_focus(focused_)) return;
  send_focus(focused_, true);
}

void CaretRest::hold() {
  steady_ = true;
  resting_ = false;
  g_object_set(settings_, kBlink, TRUE, kBlinkTime, G_MAXINT, nullptr);
  restart_caret();
}

void CaretRest::release() {
  steady_ = false;
  resting_ = false;
  gtk_settings_reset_property(settings_, kBlink);
  gtk_settings_reset_property(settings_, kBlinkTime);
  restart_caret();
  if (focused_ && !timer_) arm(timeout_ms(settings_));
}

// While we hold the caret, GTK keeps our value over the desktop's and says
// nothing when the desktop's changes; before, both ways are told here too.
void CaretRest::on_blink_changed(GtkSettings* settings, void*, void* self) {
  auto* rest = static_cast<CaretRest*>(self);
  if (rest->steady_) return;
  rest->desktop_blink_ = desktop_blinks(settings);
  if (!rest->desktop_blink_) rest->hold();
}

// A change of the desktop's settings, or a new settings daemon: GDK reads
// them while it handles the event, so they are looked at once it is done.
int CaretRest::on_x_event(void* xevent, void*, void* self) {
  auto* rest = static_cast<CaretRest*>(self);
  const XEvent* e = static_cast<const XEvent*>(xevent);
  bool settings = (e->type == PropertyNotify && e->xproperty.atom == rest->xsettings_atom_) ||
                  (e->type == ClientMessage && e->xclient.message_type == rest->manager_atom_);
  if (settings && !rest->desktop_check_)
    rest->desktop_check_ = g_idle_add(&CaretRest::on_desktop_changed, rest);
  return GDK_FILTER_CONTINUE;
}

int CaretRest::on_desktop_changed(void* self) {
  auto* rest = static_cast<CaretRest*>(self);
  rest->desktop_check_ = 0;
  bool blink = rest->desktop_blinks_now();
  if (blink != rest->desktop_blink_) {
    rest->desktop_blink_ = blink;
    if (!blink && !rest->steady_) rest->hold();
    if (blink && rest->steady_) rest->release();
  }
  return G_SOURCE_REMOVE;
}

// The desktop's XSETTINGS value, which our own setting does not hide.
bool CaretRest::desktop_blinks_now() const {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_BOOLEAN);
  bool blink = unset_blink_;
  if (gdk_screen_get_setting(gdk_screen_get_default(), kBlink, &value)) blink = g_value_get_boolean(&value);
  g_value_unset(&value);
  return blink;
}

void CaretRest::watch(GtkWidget* view) {
  if (view == focused_) return;
  if (focused_) g_object_remove_weak_pointer(G_OBJECT(focused_), reinterpret_cast<gpointer*>(&focused_));
  focused_ = view;
  if (focused_) g_object_add_weak_pointer(G_OBJECT(focused_), reinterpret_cast<gpointer*>(&focused_));
}

}  // namespace sv::platform::linux_desktop
