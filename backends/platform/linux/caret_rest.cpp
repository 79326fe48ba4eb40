#include "platform/linux/caret_rest.hpp"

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
  g_signal_connect(settings_, "notify::gtk-cursor-blink", G_CALLBACK(on_blink_changed), this);
  if (!desktop_blinks(settings_)) hold();
}

CaretRest::~CaretRest() {
  if (timer_) g_source_remove(timer_);
  if (refocus_) g_source_remove(refocus_);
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

void CaretRest::on_blink_changed(GtkSettings* settings, void*, void* self) {
  auto* rest = static_cast<CaretRest*>(self);
  if (!rest->steady_ && !desktop_blinks(settings)) rest->hold();
}

void CaretRest::watch(GtkWidget* view) {
  if (view == focused_) return;
  if (focused_) g_object_remove_weak_pointer(G_OBJECT(focused_), reinterpret_cast<gpointer*>(&focused_));
  focused_ = view;
  if (focused_) g_object_add_weak_pointer(G_OBJECT(focused_), reinterpret_cast<gpointer*>(&focused_));
}

}  // namespace sv::platform::linux_desktop
