#pragma once
// Global shortcuts as passive key grabs on the X11 root window (XGrabKey),
// by keycode, so that Shift+digit works; each grab also covers the NumLock
// and CapsLock states. Events arrive on the GTK thread through a GDK filter.

#include <array>
#include <mutex>
#include <vector>

#include "platform/linux/gtk_loop.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

class X11Shortcuts final : public GlobalShortcuts {
 public:
  // Fails when the display is not an X11 one.
  static Result<std::unique_ptr<X11Shortcuts>> create(GtkLoop& loop, ShortcutHandler handler);
  ~X11Shortcuts() override;

  Status register_shortcut(const Shortcut& s) override;
  Status unregister_shortcut(const Shortcut& s) override;
  bool is_registered(const Shortcut& s) const override;

  // Gives every grab back to the X server and forgets it, keeping the object
  // (the application still holds it) for a restart into another instance.
  void release_all();

  // From the GDK filter (GTK thread): true when the event was one of ours.
  bool on_key_event(unsigned keycode, unsigned state, bool press);

 private:
  X11Shortcuts(GtkLoop& loop, ShortcutHandler handler) : loop_(loop), handler_(std::move(handler)) {}
  struct Grab {
    Shortcut shortcut;
    unsigned keycode = 0;
    unsigned mask = 0;
    bool held = false;  // pressed and not yet released: repeats are dropped
  };
  // The lock states every grab covers: none, CapsLock, NumLock and both.
  std::array<unsigned, 4> lock_variants() const;
  Status grab(unsigned keycode, unsigned mask);
  void ungrab(unsigned keycode, unsigned mask);

  GtkLoop& loop_;
  ShortcutHandler handler_;
  mutable std::mutex mu_;
  std::vector<Grab> grabs_;
  unsigned num_lock_mask_ = 0;
};

}  // namespace sv::platform::linux_desktop
