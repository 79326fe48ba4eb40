#include "platform/linux/selection_owners.hpp"

#include <memory>

namespace sv::platform::linux_desktop {

OwnerChange classify_owner_change(const OwnerChangeFacts& f) {
  // Our own writes always count: the caller waits for them.
  if (f.ours || !f.clipboard) return OwnerChange::Counts;
  if (f.by_manager) return OwnerChange::TakeOver;
  const bool soon_after_loss = f.lost_at && static_cast<uint32_t>(f.now - *f.lost_at) < kTakeOverWindowMs;
  return soon_after_loss && f.lost_text_known ? OwnerChange::AskText : OwnerChange::Counts;
}

Status SelectionOwners::watch(const SelectionContext& context) {
  int error_base = 0;
  if (!XFixesQueryExtension(context.dpy, &event_base_, &error_base))
    return err("the X server has no XFixes extension");
  manager_ = context.atoms.clipboard_manager;
  unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                       XFixesSelectionClientCloseNotifyMask;
  for (Atom selection : context.atoms.selection)
    XFixesSelectSelectionInput(context.dpy, DefaultRootWindow(context.dpy), selection, mask);
  owner_ = XGetSelectionOwner(context.dpy, context.atoms.selection[0]);
  return ok();
}

void SelectionOwners::count(int i) {
  {
    std::lock_guard lock(mu_);
    sequence_[i].fetch_add(1);
  }
  changed_.notify_all();
}

bool SelectionOwners::handle(const SelectionContext& context, const XEvent& event, SelectionReader& reader) {
  if (event.type != event_base_ + XFixesSelectionNotify) return false;
  const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  auto i = context.atoms.index_of(notify.selection);
  if (!i) return true;
  const bool clipboard = *i == 0;
  const auto now = static_cast<uint32_t>(notify.timestamp);
  if (notify.subtype != XFixesSetSelectionOwnerNotify) {
    if (clipboard) {
      // The event names no owner: it is the one we saw take the selection.
      lost_at_ = now;
      lost_text_ = std::move(held_text_);
      held_text_.reset();
      owner_ = None;
    }
    return true;
  }
  OwnerChangeFacts facts;
  facts.clipboard = clipboard;
  facts.ours = notify.owner == context.window;
  facts.by_manager = notify.owner != None && XGetSelectionOwner(context.dpy, manager_) == notify.owner;
  facts.now = now;
  facts.lost_at = lost_at_;
  facts.lost_text_known = lost_text_.has_value();
  const OwnerChange change = classify_owner_change(facts);
  if (clipboard) {
    owner_ = notify.owner;
    held_text_.reset();
    lost_at_.reset();
  }
  std::optional<std::string> lost = std::move(lost_text_);
  lost_text_.reset();
  switch (change) {
    case OwnerChange::Counts:
      count(*i);
      break;
    case OwnerChange::TakeOver:
      break;
    case OwnerChange::AskText: {
      auto read = std::make_shared<SelectionRead>();
      read->which = Selection::Clipboard;
      read->target = context.atoms.utf8;
      read->max_bytes = lost->size();
      const ::Window expected = notify.owner;
      read->then = [this, expected, lost = std::move(*lost)](const SelectionRead& r,
                                                             SelectionReadResult text) {
        // An owner that changed meanwhile has been counted by itself.
        const bool kept = r.owner == expected && text && text->bytes == lost;
        if (!kept) count(0);
      };
      reader.queue(std::move(read));
      break;
    }
  }
  return true;
}

void SelectionOwners::on_read(const SelectionContext& context, const SelectionRead& read,
                              const SelectionReadResult& result) {
  if (read.which != Selection::Clipboard || read.target != context.atoms.utf8 || !result) return;
  if (read.owner == None || read.owner == context.window || read.owner != owner_) return;
  if (result->bytes.size() <= kLostTextLimit) held_text_ = result->bytes;
}

bool SelectionOwners::wait_for_change(Selection which, uint64_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return sequence(which) != seen; });
}

}  // namespace sv::platform::linux_desktop
