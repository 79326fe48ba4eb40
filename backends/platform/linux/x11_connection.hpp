#pragma once
// Our own Xlib connections. Errors on them are recorded for the thread that
// made the call instead of ending the process (Xlib's default), so a window
// that vanishes between two requests is a value, not a crash.

#include "base/result.hpp"

// Every X header we use comes in here, before Xlib's "Status" macro (which
// clashes with ours) is dropped.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#undef Status

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::platform::linux_desktop {

class XConnection {
 public:
  // Opens the display named by $DISPLAY.
  static Result<std::unique_ptr<XConnection>> open();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* display() const { return display_; }
  ::Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

 private:
  explicit XConnection(Display* display) : display_(display) {}
  Display* display_;
};

// Reads the events a query connection still got (keyboard mapping changes)
// so they do not pile up.
void drain_events(Display* display);

// A connection several threads share for short queries, one at a time.
class SharedConnection {
 public:
  explicit SharedConnection(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(mu_);
    struct Drain {
      XConnection& x;
      ~Drain() { drain_events(x.display()); }
    } drain{*x_};
    return f(*x_);
  }

 private:
  std::mutex mu_;
  std::unique_ptr<XConnection> x_;
};

// Collects the errors of the calls made on `display` by this thread while it
// lives. `sync()` waits for the server and tells the first error code (0:
// none).
class ErrorScope {
 public:
  explicit ErrorScope(Display* display);
  ~ErrorScope();
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
  int sync();

 private:
  Display* display_;
  int outer_;
};

// An X property's raw bytes: format 8, 16 or 32 (items of 32 come as longs).
struct XProperty {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::string bytes;
};

// Reads a whole property, at most `max_bytes`; none when absent or when the
// window is gone.
std::optional<XProperty> read_property(Display* display, ::Window window, Atom property,
                                       size_t max_bytes = 1 << 20, bool remove = false);
// The 32-bit items of a property (XIDs, cardinals) as unsigned longs.
std::vector<unsigned long> property_longs(const XProperty& property);

// Latin-1 (ICCCM STRING) to UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace sv::platform::linux_desktop
