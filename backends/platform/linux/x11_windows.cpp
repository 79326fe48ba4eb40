#include "platform/linux/x11_windows.hpp"

#include <unistd.h>

#include <climits>
#include <functional>

#include "base/text.hpp"

namespace sv::platform::linux_desktop {
namespace {

std::optional<unsigned long> first_long(Display* d, ::Window w, Atom property) {
  auto prop = read_property(d, w, property, 64);
  if (!prop) return std::nullopt;
  auto items = property_longs(*prop);
  if (items.empty()) return std::nullopt;
  return items.front();
}

bool has_property(Display* d, ::Window w, Atom property) {
  return read_property(d, w, property, 4096).has_value();
}

std::string local_host() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The pid the X server knows for the client that made the window; only
// local clients have one.
uint32_t resource_pid(Display* d, ::Window w) {
  int event_base = 0, error_base = 0;
  if (!XResQueryExtension(d, &event_base, &error_base)) return 0;
  XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  ErrorScope errors(d);
  if (XResQueryClientIds(d, 1, &spec, &count, &values) != Success) return 0;
  uint32_t pid = 0;
  for (long i = 0; i < count; ++i) {
    pid_t p = XResGetClientPid(&values[i]);
    if (p > 0) pid = uint32_t(p);
  }
  XResClientIdsDestroy(count, values);
  return pid;
}

uint32_t pid_of(XConnection& x, ::Window w) {
  Display* d = x.display();
  ErrorScope errors(d);
  // The server's own word first: _NET_WM_PID is whatever the client wrote,
  // and PRIMARY's owner is told by the server too.
  if (uint32_t pid = resource_pid(d, w)) return pid;
  // _NET_WM_PID names a process on the client's host; trust it only when
  // that host is this one.
  if (auto pid = first_long(d, w, x.atom("_NET_WM_PID")); pid && *pid > 0 && *pid <= UINT32_MAX) {
    auto machine = read_property(d, w, XA_WM_CLIENT_MACHINE, 1024);
    if (machine && machine->format == 8 && machine->bytes == local_host()) return uint32_t(*pid);
  }
  return 0;
}

std::string title_of(XConnection& x, ::Window w) {
  Display* d = x.display();
  if (auto name = read_property(d, w, x.atom("_NET_WM_NAME"), 64 * 1024); name && !name->bytes.empty())
    return text::sanitize_utf8(name->bytes);
  auto name = read_property(d, w, XA_WM_NAME, 64 * 1024);
  if (!name || name->bytes.empty()) return {};
  if (name->type == XA_STRING) return latin1_to_utf8(name->bytes);
  if (name->type == x.atom("COMPOUND_TEXT")) {
    XTextProperty property{reinterpret_cast<unsigned char*>(name->bytes.data()), name->type, name->format,
                           name->bytes.size()};
    char** list = nullptr;
    int count = 0;
    std::string out;
    if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list) {
      for (int i = 0; i < count; ++i) out += list[i];
      XFreeStringList(list);
    }
    return text::sanitize_utf8(out);
  }
  return text::sanitize_utf8(name->bytes);
}

// Without a window manager's help: the focus walked up to its top level,
// then down to the client window (the one with WM_STATE) inside a frame.
std::optional<::Window> focused_top_level(XConnection& x) {
  Display* d = x.display();
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == x.root()) return std::nullopt;
  ::Window w = focus;
  for (int depth = 0; depth < 64; ++depth) {
    ::Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    w = parent;
  }
  Atom wm_state = x.atom("WM_STATE");
  std::function<std::optional<::Window>(::Window, int)> client = [&](::Window at,
                                                                     int depth) -> std::optional<::Window> {
    if (has_property(d, at, wm_state)) return at;
    if (depth > 4) return std::nullopt;
    ::Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned i = 0; i < count && !found; ++i) found = client(children[i], depth + 1);
    if (children) XFree(children);
    return found;
  };
  return client(w, 0).value_or(w);
}

bool wm_supports(XConnection& x, const char* hint) {
  auto supported = read_property(x.display(), x.root(), x.atom("_NET_SUPPORTED"), 64 * 1024);
  if (!supported) return false;
  Atom wanted = x.atom(hint);
  for (unsigned long a : property_longs(*supported))
    if (a == wanted) return true;
  return false;
}

}  // namespace

std::optional<NativeWindowId> X11Windows::foreground_window() {
  return x_->with([&](XConnection& x) -> std::optional<NativeWindowId> {
    ErrorScope errors(x.display());
    auto active = read_property(x.display(), x.root(), x.atom("_NET_ACTIVE_WINDOW"), 64);
    if (active) {
      auto items = property_longs(*active);
      if (items.empty() || items.front() == None) return std::nullopt;
      return NativeWindowId(items.front());
    }
    auto focused = focused_top_level(x);
    if (!focused) return std::nullopt;
    return NativeWindowId(*focused);
  });
}

uint32_t X11Windows::window_pid(NativeWindowId id) {
  return x_->with([&](XConnection& x) { return pid_of(x, ::Window(id)); });
}

Status X11Windows::activate_window(NativeWindowId id) {
  return x_->with([&](XConnection& x) -> Status {
    Display* d = x.display();
    ErrorScope errors(d);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, ::Window(id), &attributes) || errors.sync() != 0)
      return err("the window no longer exists");
    if (wm_supports(x, "_NET_ACTIVE_WINDOW")) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = ::Window(id);
      event.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // from a pager: window managers do not refuse it
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      XRaiseWindow(d, ::Window(id));
      XSetInputFocus(d, ::Window(id), RevertToParent, CurrentTime);
    }
    if (errors.sync() != 0) return err("the window could not be activated");
    return ok();
  });
}

std::vector<TopLevelWindow> X11Windows::top_level_windows() {
  return x_->with([&](XConnection& x) {
    Display* d = x.display();
    ErrorScope errors(d);  // windows may go away while we look
    std::vector<TopLevelWindow> out;
    auto list = read_property(d, x.root(), x.atom("_NET_CLIENT_LIST"), 1 << 20);
    if (list) {
      // Managed windows, minimised ones too.
      for (unsigned long w : property_longs(*list))
        out.push_back(TopLevelWindow{NativeWindowId(w), pid_of(x, w), true, title_of(x, w)});
      return out;
    }
    ::Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, x.root(), &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.c_class == InputOnly) continue;
      out.push_back(TopLevelWindow{NativeWindowId(children[i]), pid_of(x, children[i]),
                                   attributes.map_state == IsViewable, title_of(x, children[i])});
    }
    if (children) XFree(children);
    return out;
  });
}

std::optional<uint32_t> X11Windows::selection_owner_pid(const char* selection) {
  return x_->with([&](XConnection& x) -> std::optional<uint32_t> {
    ::Window owner = XGetSelectionOwner(x.display(), x.atom(selection));
    if (owner == None) return std::nullopt;
    uint32_t pid = resource_pid(x.display(), owner);
    if (pid == 0) return std::nullopt;
    return pid;
  });
}

}  // namespace sv::platform::linux_desktop
