#include "platform/linux/x11_connection.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace sv::platform::linux_desktop {
namespace {

// The connections we opened; a handful at most.
std::array<std::atomic<Display*>, 16> g_ours{};
XErrorHandler g_previous = nullptr;
std::once_flag g_install;

// The error a scope on this thread is waiting for (-1: no scope open).
thread_local int t_error = -1;
thread_local Display* t_display = nullptr;

bool is_ours(Display* display) {
  for (auto& d : g_ours)
    if (d.load(std::memory_order_acquire) == display) return true;
  return false;
}

int on_error(Display* display, XErrorEvent* event) {
  if (is_ours(display)) {
    if (t_display == display && t_error == 0) t_error = event->error_code;
    return 0;
  }
  return g_previous ? g_previous(display, event) : 0;
}

void track(Display* display) {
  std::call_once(g_install, [] { g_previous = XSetErrorHandler(on_error); });
  for (auto& d : g_ours) {
    Display* expected = nullptr;
    if (d.compare_exchange_strong(expected, display)) return;
  }
}

void untrack(Display* display) {
  for (auto& d : g_ours) {
    Display* expected = display;
    if (d.compare_exchange_strong(expected, nullptr)) return;
  }
}

}  // namespace

Result<std::unique_ptr<XConnection>> XConnection::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return err("cannot open the X display (an X11 session is needed)");
  track(display);
  return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() {
  XCloseDisplay(display_);
  untrack(display_);
}

ErrorScope::ErrorScope(Display* display) : display_(display), outer_(t_error) {
  XSync(display_, False);  // errors of earlier calls are not ours
  t_display = display_;
  t_error = 0;
}

ErrorScope::~ErrorScope() {
  XSync(display_, False);
  t_error = outer_;
  if (outer_ < 0) t_display = nullptr;
}

int ErrorScope::sync() {
  XSync(display_, False);
  return t_error;
}

void drain_events(Display* display) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
  }
}

std::optional<XProperty> read_property(Display* display, ::Window window, Atom property, size_t max_bytes,
                                       bool remove) {
  XProperty out;
  long offset = 0;  // in 32-bit units, as the protocol counts
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const long chunk = 1 << 16;
    int status = XGetWindowProperty(display, window, property, offset, chunk, False, AnyPropertyType, &type,
                                    &format, &items, &after, &data);
    if (status != Success) return std::nullopt;
    if (type == None) {
      if (data) XFree(data);
      return offset == 0 ? std::nullopt : std::optional<XProperty>(out);
    }
    size_t item_size = format == 32 ? sizeof(long) : size_t(format / 8);
    size_t bytes = items * item_size;
    if (out.bytes.size() + bytes > max_bytes) {
      XFree(data);
      return std::nullopt;
    }
    out.type = type;
    out.format = format;
    out.items += items;
    out.bytes.append(reinterpret_cast<const char*>(data), bytes);
    XFree(data);
    // The offset counts 32-bit units of the wire data, not of longs.
    offset += long(items * size_t(format / 8) / 4);
    if (after == 0) break;
  }
  if (remove) XDeleteProperty(display, window, property);
  return out;
}

std::vector<unsigned long> property_longs(const XProperty& property) {
  std::vector<unsigned long> out;
  if (property.format != 32) return out;
  out.resize(property.bytes.size() / sizeof(long));
  std::memcpy(out.data(), property.bytes.data(), out.size() * sizeof(long));
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace sv::platform::linux_desktop
