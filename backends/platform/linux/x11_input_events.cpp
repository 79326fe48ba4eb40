#include "platform/linux/x11_input_events.hpp"

#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <utility>

namespace sv::platform::linux_desktop {
namespace {

// Far more than a user clicks between two looks; past it the oldest go.
constexpr size_t kMaxButtonEvents = 64;

// The physical button: a left-handed mapping swaps the two, and both count
// the same.
uint32_t button_bit(int detail) {
  if (detail == 1) return kLeftButton;
  if (detail == 3) return kRightButton;
  return 0;
}

}  // namespace

bool X11InputEvents::ready() {
  if (tried_) return x_ != nullptr;
  tried_ = true;
  auto x = XConnection::open();
  if (!x) return false;
  int event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension((*x)->display(), "XInputExtension", &opcode_, &event, &error) ||
      XIQueryVersion((*x)->display(), &major, &minor) != Success)
    return false;
  x_ = std::move(*x);
  return true;
}

void X11InputEvents::select(bool keys) {
  if (selected_ == int(keys)) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  if (keys) XISetMask(bits, XI_RawKeyPress);
  // Raw events come from the physical (and XTest) devices, not their masters.
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(x_->display(), x_->root(), &mask, 1);
  XFlush(x_->display());
  selected_ = int(keys);
}

void X11InputEvents::read_events(Display* d) {
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    XGenericEventCookie* cookie = &event.xcookie;
    if (event.type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(d, cookie)) continue;
    if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      // A master device repeats its slave's event.
      const uint32_t bit = raw->deviceid == raw->sourceid ? button_bit(raw->detail) : 0;
      if (bit) {
        std::lock_guard lock(buttons_mu_);
        if (buttons_.size() >= kMaxButtonEvents) buttons_.erase(buttons_.begin());
        buttons_.push_back(
            ButtonEvent{cookie->evtype == XI_RawButtonPress, bit, static_cast<uint32_t>(raw->time)});
      }
    }
    XFreeEventData(d, cookie);
  }
}

bool X11InputEvents::wait(std::chrono::milliseconds limit, bool keys) {
  std::lock_guard lock(mu_);
  if (!ready()) return false;
  select(keys);
  Display* d = x_->display();
  // Input that came since the last wait counts: the caller looks at once.
  bool seen = XPending(d) > 0;
  if (!seen) {
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    seen = poll(&fd, 1, static_cast<int>(limit.count())) > 0;
  }
  // Beyond the buttons, what came is only a wake-up; the caller reads the
  // state itself.
  if (seen) read_events(d);
  return true;
}

std::vector<ButtonEvent> X11InputEvents::take_buttons() {
  std::lock_guard lock(buttons_mu_);
  return std::exchange(buttons_, {});
}

}  // namespace sv::platform::linux_desktop
