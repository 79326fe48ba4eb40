#include "platform/linux/selection_owners.hpp"

namespace sv::platform::linux_desktop {

Status SelectionOwners::watch(const SelectionContext& context) {
  int error_base = 0;
  if (!XFixesQueryExtension(context.dpy, &event_base_, &error_base))
    return err("the X server has no XFixes extension");
  unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                       XFixesSelectionClientCloseNotifyMask;
  for (Atom selection : context.atoms.selection)
    XFixesSelectSelectionInput(context.dpy, DefaultRootWindow(context.dpy), selection, mask);
  return ok();
}

bool SelectionOwners::handle(const SelectionContext& context, const XEvent& event) {
  if (event.type != event_base_ + XFixesSelectionNotify) return false;
  const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  if (auto i = context.atoms.index_of(notify.selection)) sequence_[*i].fetch_add(1);
  return true;
}

}  // namespace sv::platform::linux_desktop
