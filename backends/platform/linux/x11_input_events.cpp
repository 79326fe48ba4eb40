#include "platform/linux/x11_input_events.hpp"

#include <poll.h>

namespace sv::platform::linux_desktop {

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
  // What came is only a wake-up; the caller reads the state itself.
  if (seen) drain_events(d);
  return true;
}

}  // namespace sv::platform::linux_desktop
