#include "platform/linux/x11_input_events.hpp"

#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <utility>

namespace sv::platform::linux_desktop {
namespace {

// Far more than a user clicks between two looks; past it the oldest go.
constexpr size_t kMaxButtonEvents = 64;
// How many 1 ms looks for the place of a raw button event.
constexpr int kPlaceWaits = 10;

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
  record();
  return true;
}

// Without RECORD the events carry no place and the caller looks at the
// pointer itself.
void X11InputEvents::record() {
  auto control = XConnection::open();
  auto data = XConnection::open();
  if (!control || !data) return;
  int major = 0, minor = 0;
  if (!XRecordQueryVersion((*control)->display(), &major, &minor)) return;
  XRecordRange* range = XRecordAllocRange();
  if (!range) return;
  range->device_events.first = ButtonPress;
  range->device_events.last = ButtonRelease;
  XRecordClientSpec clients = XRecordAllClients;
  const XRecordContext context = XRecordCreateContext((*control)->display(), 0, &clients, 1, &range, 1);
  XFree(range);
  if (!context) return;
  XSync((*control)->display(), False);
  if (!XRecordEnableContextAsync((*data)->display(), context, &X11InputEvents::on_record,
                                 reinterpret_cast<XPointer>(this))) {
    XRecordFreeContext((*control)->display(), context);
    XFlush((*control)->display());
    return;
  }
  record_control_ = std::move(*control);
  record_data_ = std::move(*data);
}

void X11InputEvents::on_record(XPointer self, XRecordInterceptData* data) {
  auto* me = reinterpret_cast<X11InputEvents*>(self);
  if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
    const auto* event = reinterpret_cast<const xEvent*>(data->data);
    const int type = event->u.u.type & 0x7f;
    const int button = event->u.u.detail;
    // The wheel's clicks are buttons 4 to 7 for the core protocol.
    if ((type == ButtonPress || type == ButtonRelease) && button >= 1 && button <= 3) {
      std::lock_guard lock(me->buttons_mu_);
      if (me->places_.size() >= kMaxButtonEvents) me->places_.erase(me->places_.begin());
      me->places_.push_back(ButtonEvent{
          type == ButtonPress, 0, static_cast<uint32_t>(event->u.keyButtonPointer.time),
          PointerPosition{double(event->u.keyButtonPointer.rootX), double(event->u.keyButtonPointer.rootY)}});
    }
  }
  XRecordFreeData(data);
}

void X11InputEvents::read_places() {
  if (record_data_) XRecordProcessReplies(record_data_->display());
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
            ButtonEvent{cookie->evtype == XI_RawButtonPress, bit, static_cast<uint32_t>(raw->time), {}});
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
    // The places come on a connection of their own; they wake nobody, as
    // the raw event of each comes too.
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    seen = poll(&fd, 1, static_cast<int>(limit.count())) > 0;
  }
  // Beyond the buttons, what came is only a wake-up; the caller reads the
  // state itself.
  if (seen) read_events(d);
  read_places();
  return true;
}

bool X11InputEvents::match_places() {
  std::lock_guard lock(buttons_mu_);
  bool all = true;
  // The core event of a raw one has its time; the button may be mapped
  // to another, so only the direction is matched.
  for (auto& b : buttons_) {
    if (b.at) continue;
    auto place = std::find_if(places_.begin(), places_.end(), [&](const ButtonEvent& p) {
      return p.pressed == b.pressed && p.time == b.time;
    });
    if (place == places_.end()) {
      all = false;
      continue;
    }
    b.at = place->at;
    places_.erase(place);
  }
  return all;
}

std::vector<ButtonEvent> X11InputEvents::take_buttons() {
  {
    std::lock_guard lock(mu_);
    read_places();
    // The server sends both at once; the place may be a moment behind.
    for (int i = 0; record_data_ && !match_places() && i < kPlaceWaits; ++i) {
      pollfd fd{ConnectionNumber(record_data_->display()), POLLIN, 0};
      if (poll(&fd, 1, 1) > 0) read_places();
    }
  }
  std::lock_guard lock(buttons_mu_);
  // A place older than every raw event left has no raw event to come.
  if (!buttons_.empty()) {
    const uint32_t oldest = buttons_.front().time;
    std::erase_if(places_,
                  [&](const ButtonEvent& p) { return static_cast<int32_t>(p.time - oldest) < -1000; });
  }
  return std::exchange(buttons_, {});
}

}  // namespace sv::platform::linux_desktop
