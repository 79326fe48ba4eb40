#include "platform/linux/x11_input.hpp"

#include <vector>

namespace sv::platform::linux_desktop {
namespace {

// The key sent for a name comes first; the others count as the same key
// when telling whether it is down.
std::vector<KeySym> keysyms(KeyName key) {
  switch (key) {
    case KeyName::ShiftLeft:
      return {XK_Shift_L};
    case KeyName::ShiftRight:
      return {XK_Shift_R};
    case KeyName::Alt:
      return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
    case KeyName::SuperLeft:
      return {XK_Super_L};
    case KeyName::SuperRight:
      return {XK_Super_R};
    case KeyName::Control:
      return {XK_Control_L, XK_Control_R};
    case KeyName::C:
      return {XK_c};
    case KeyName::V:
      return {XK_v};
    case KeyName::Digit1:
      return {XK_1};
    case KeyName::Digit2:
      return {XK_2};
    case KeyName::Escape:
      return {XK_Escape};
  }
  return {};
}

}  // namespace

void X11Input::send_keys(const std::vector<KeyStroke>& strokes) {
  x_->with([&](XConnection& x) {
    for (const KeyStroke& stroke : strokes) {
      KeyCode code = XKeysymToKeycode(x.display(), keysyms(stroke.key).front());
      if (code != 0) XTestFakeKeyEvent(x.display(), code, stroke.down ? True : False, CurrentTime);
    }
    XSync(x.display(), False);
  });
}

bool X11Input::can_send_keys() {
  return x_->with([](XConnection& x) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XTestQueryExtension(x.display(), &event_base, &error_base, &major, &minor) == True;
  });
}

bool X11Input::is_key_down(KeyName key) {
  return x_->with([&](XConnection& x) {
    char keys[32] = {};
    XQueryKeymap(x.display(), keys);
    for (KeySym sym : keysyms(key)) {
      KeyCode code = XKeysymToKeycode(x.display(), sym);
      if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
  });
}

uint32_t X11Input::mouse_buttons() {
  return x_->with([&](XConnection& x) -> uint32_t {
    ::Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(x.display(), x.root(), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    uint32_t buttons = 0;
    if (mask & Button1Mask) buttons |= kLeftButton;
    if (mask & Button2Mask) buttons |= kMiddleButton;
    if (mask & Button3Mask) buttons |= kRightButton;
    return buttons;
  });
}

Result<PointerPosition> X11Input::pointer_position() {
  return x_->with([&](XConnection& x) -> Result<PointerPosition> {
    ::Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(x.display(), x.root(), &root, &child, &rx, &ry, &wx, &wy, &mask))
      return err("the pointer is on another screen");
    return PointerPosition{double(rx), double(ry)};
  });
}

Result<std::chrono::milliseconds> X11Input::idle_time() {
  return x_->with([&](XConnection& x) -> Result<std::chrono::milliseconds> {
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(x.display(), &event_base, &error_base))
      return err("the X server has no screen-saver extension");
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return err("out of memory");
    int got = XScreenSaverQueryInfo(x.display(), x.root(), info);
    auto idle = std::chrono::milliseconds(info->idle);
    XFree(info);
    if (!got) return err("the idle time cannot be read");
    return idle;
  });
}

bool X11Input::wait_for_input(std::chrono::milliseconds limit, bool keys) {
  return events_.wait(limit, keys);
}

std::vector<ButtonEvent> X11Input::take_button_events() { return events_.take_buttons(); }

}  // namespace sv::platform::linux_desktop
