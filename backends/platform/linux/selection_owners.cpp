#include "platform/linux/selection_owners.hpp"

namespace sv::platform::linux_desktop {

bool is_take_over(std::optional<uint32_t> last_gone, uint32_t now, bool owner_is_manager) {
  // Server times are milliseconds that wrap at 2^32.
  return owner_is_manager || (last_gone && static_cast<uint32_t>(now - *last_gone) < kTakeOverWindowMs);
}

Status SelectionOwners::watch(const SelectionContext& context) {
  int error_base = 0;
  if (!XFixesQueryExtension(context.dpy, &event_base_, &error_base))
    return err("the X server has no XFixes extension");
  manager_ = XInternAtom(context.dpy, "CLIPBOARD_MANAGER", False);
  unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                       XFixesSelectionClientCloseNotifyMask;
  for (Atom selection : context.atoms.selection)
    XFixesSelectSelectionInput(context.dpy, DefaultRootWindow(context.dpy), selection, mask);
  return ok();
}

bool SelectionOwners::handle(const SelectionContext& context, const XEvent& event) {
  if (event.type != event_base_ + XFixesSelectionNotify) return false;
  const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  auto i = context.atoms.index_of(notify.selection);
  if (!i) return true;
  const auto now = static_cast<uint32_t>(notify.timestamp);
  if (notify.subtype != XFixesSetSelectionOwnerNotify) {
    gone_at_[*i] = now;
    return true;
  }
  const bool by_manager = notify.owner != None && XGetSelectionOwner(context.dpy, manager_) == notify.owner;
  // Our own writes always count: the caller waits for them.
  const bool take_over = notify.owner != context.window && is_take_over(gone_at_[*i], now, by_manager);
  gone_at_[*i].reset();
  if (take_over) return true;
  {
    std::lock_guard lock(mu_);
    sequence_[*i].fetch_add(1);
  }
  changed_.notify_all();
  return true;
}

bool SelectionOwners::wait_for_change(Selection which, uint64_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return sequence(which) != seen; });
}

}  // namespace sv::platform::linux_desktop
