#pragma once
// The caret of a text box in our pages stops blinking after the desktop's
// gtk-cursor-blink-timeout without input, as in GTK's own text boxes, and
// blinks again after the next key, click or focus. WebKit follows
// gtk-cursor-blink and gtk-cursor-blink-time but not the time-out, so its
// caret would blink for as long as a box holds the focus, and each blink is
// a repaint that wakes the web process, both IPC threads and the display
// refresh monitor (about 1 % of a core). At rest the program asks for a
// blink time too long to come round, for its own process only.
//
// With the desktop's blinking off, WebKit repaints the caret at every
// display refresh instead (about 5 % of a core), so the caret is held steady
// the same way for as long as the desktop does not blink. That hold is our
// own setting, which GTK then keeps over the desktop's: the desktop's word
// is read from its XSETTINGS as they change, so that blinking turned on
// again blinks again.

#include <cstdint>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkSettings GtkSettings;

namespace sv::platform::linux_desktop {

class CaretRest {
 public:
  // GTK thread, once GTK is up; follows the default screen's settings.
  CaretRest();
  ~CaretRest();
  CaretRest(const CaretRest&) = delete;
  CaretRest& operator=(const CaretRest&) = delete;

  // A key or button press in `view`, or its window gaining the focus: the
  // caret blinks again, and comes to rest after the time-out.
  void wake(GtkWidget* view);
  // The window holding `view` lost the focus: no caret shows there.
  void leave(GtkWidget* view);

 private:
  static int on_timeout(void* self);
  static int on_refocus(void* self);
  static void on_blink_changed(GtkSettings* settings, void* pspec, void* self);
  static int on_x_event(void* xevent, void* event, void* self);
  static int on_desktop_changed(void* self);
  bool desktop_blinks_now() const;
  void release();
  void arm(int64_t delay_ms);
  void rest();
  void restart_caret();
  void refocus();
  void watch(GtkWidget* view);
  void hold();

  GtkSettings* settings_ = nullptr;
  GtkWidget* focused_ = nullptr;  // cleared by GObject when the view goes
  unsigned timer_ = 0;
  unsigned refocus_ = 0;
  unsigned desktop_check_ = 0;
  unsigned long xsettings_atom_ = 0;  // 0 off X11
  unsigned long manager_atom_ = 0;
  bool desktop_blink_ = true;  // the desktop's last word
  bool unset_blink_ = true;    // GTK's own value where the desktop says nothing
  int64_t last_input_us_ = 0;
  bool resting_ = false;
  bool steady_ = false;
};

}  // namespace sv::platform::linux_desktop
