/*
 * Reads the pointer position through GDK on the GTK loop; the other input calls return fixed
 * answers.
 */
#include "platform/linux/linux_input.hpp"

#include <gtk/gtk.h>

namespace sv::platform::linux_desktop {

void LinuxInput::send_keys(const std::vector<KeyStroke>&) {}

bool LinuxInput::is_key_down(KeyName) { return false; }

uint32_t LinuxInput::mouse_buttons() { return 0; }

Result<PointerPosition> LinuxInput::pointer_position() {
  // This error stands unless the callback reaches its last line. The callback writes to locals by
  // reference, so invoke_sync must have finished it before the return.
  Result<PointerPosition> result = err("the pointer position is not available");
  loop_.invoke_sync([&] {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    GdkScreen* screen = nullptr;
    gdk_device_get_position(pointer, &screen, &x, &y);
    int scale = screen ? gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)) : 1;
    // GDK counts in logical pixels and callers expect physical ones: x = 640 at scale 2 becomes
    // 1280.
    result = PointerPosition{static_cast<double>(x * scale), static_cast<double>(y * scale)};
  });
  return result;
}

Result<std::chrono::milliseconds> LinuxInput::idle_time() {
  return err("the idle time is not available yet");
}

}  // namespace sv::platform::linux_desktop
