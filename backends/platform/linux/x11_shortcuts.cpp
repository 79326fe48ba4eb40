#include "platform/linux/x11_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

// Xlib's macros clash with our names.
#undef Status

namespace sv::platform::linux_desktop {
namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

unsigned modifier_mask(uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kCtrl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

KeySym key_sym(Key key) {
  switch (key) {
    case Key::Digit1:
      return XK_1;
    case Key::Digit2:
      return XK_2;
    case Key::Escape:
      return XK_Escape;
  }
  return NoSymbol;
}

unsigned find_num_lock_mask(Display* display) {
  unsigned mask = 0;
  KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  for (int m = 0; m < 8; ++m) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (num_lock && map->modifiermap[m * map->max_keypermod + k] == num_lock) mask = 1u << m;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  bool ours = static_cast<X11Shortcuts*>(self)->on_key_event(event->xkey.keycode, event->xkey.state,
                                                             event->type == KeyPress);
  return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

Result<std::unique_ptr<X11Shortcuts>> X11Shortcuts::create(GtkLoop& loop, ShortcutHandler handler) {
  std::unique_ptr<X11Shortcuts> shortcuts(new X11Shortcuts(loop, std::move(handler)));
  Status made = ok();
  loop.invoke_sync([&] {
    Display* display = x_display();
    if (!display) {
      made = err("global shortcuts need an X11 session");
      return;
    }
    // A held chord then repeats as presses only, which on_key_event drops.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    shortcuts->num_lock_mask_ = find_num_lock_mask(display);
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, shortcuts.get());
  });
  if (!made) return err(made.error());
  return shortcuts;
}

X11Shortcuts::~X11Shortcuts() {
  loop_.invoke_sync([&] {
    gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
    release_all();
  });
}

void X11Shortcuts::release_all() {
  std::lock_guard lock(mu_);
  for (const Grab& g : grabs_) ungrab(g.keycode, g.mask);
  grabs_.clear();
}

std::array<unsigned, 4> X11Shortcuts::lock_variants() const {
  return {0, LockMask, num_lock_mask_, num_lock_mask_ | LockMask};
}

Status X11Shortcuts::grab(unsigned keycode, unsigned mask) {
  Display* display = x_display();
  GdkDisplay* gdk_display = gdk_display_get_default();
  ::Window root = DefaultRootWindow(display);
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned v : lock_variants())
    XGrabKey(display, static_cast<int>(keycode), mask | v, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  int error = gdk_x11_display_error_trap_pop(gdk_display);
  if (error == 0) return ok();
  ungrab(keycode, mask);
  if (error == BadAccess) return err("another program already uses this key combination");
  return err("the key combination could not be registered (X error " + std::to_string(error) + ")");
}

void X11Shortcuts::ungrab(unsigned keycode, unsigned mask) {
  Display* display = x_display();
  if (!display) return;
  GdkDisplay* gdk_display = gdk_display_get_default();
  ::Window root = DefaultRootWindow(display);
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned v : lock_variants()) XUngrabKey(display, static_cast<int>(keycode), mask | v, root);
  XSync(display, False);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

Status X11Shortcuts::register_shortcut(const Shortcut& s) {
  Status result = ok();
  loop_.invoke_sync([&] {
    std::lock_guard lock(mu_);
    if (std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == s; })) return;
    Display* display = x_display();
    KeySym sym = key_sym(s.key);
    unsigned keycode = display && sym != NoSymbol ? XKeysymToKeycode(display, sym) : 0;
    if (keycode == 0) {
      result = err("this keyboard has no key for the shortcut");
      return;
    }
    unsigned mask = modifier_mask(s.modifiers);
    result = grab(keycode, mask);
    if (result) grabs_.push_back(Grab{s, keycode, mask, false});
  });
  return result;
}

Status X11Shortcuts::unregister_shortcut(const Shortcut& s) {
  loop_.invoke_sync([&] {
    std::lock_guard lock(mu_);
    auto found = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == s; });
    if (found == grabs_.end()) return;
    ungrab(found->keycode, found->mask);
    grabs_.erase(found);
  });
  return ok();
}

bool X11Shortcuts::is_registered(const Shortcut& s) const {
  std::lock_guard lock(mu_);
  return std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == s; });
}

bool X11Shortcuts::on_key_event(unsigned keycode, unsigned state, bool press) {
  constexpr unsigned kRelevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
  std::optional<Shortcut> fired;
  {
    std::lock_guard lock(mu_);
    for (Grab& g : grabs_) {
      if (g.keycode != keycode) continue;
      if (press) {
        if ((state & kRelevant) != g.mask) continue;
        if (g.held) return true;  // an auto-repeat of a held chord
        g.held = true;
        fired = g.shortcut;
      } else {
        // The modifiers may already be up when the key is released.
        if (!g.held) continue;
        g.held = false;
        fired = g.shortcut;
      }
      break;
    }
  }
  if (!fired) return false;
  if (handler_) handler_(*fired, press ? ShortcutState::Pressed : ShortcutState::Released);
  return true;
}

}  // namespace sv::platform::linux_desktop
