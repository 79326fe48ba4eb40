/*
 * Keeps two lists, the combinations registered here and those held elsewhere, and delivers
 * scripted presses and releases to the handler. Both lists are guarded by the mutex, while the
 * handler is called without it.
 */
#include "platform/memory/memory_shortcuts.hpp"

#include <algorithm>

namespace sv::platform::memory {

MemoryShortcuts::MemoryShortcuts(ShortcutHandler handler) : handler_(std::move(handler)) {}

Status MemoryShortcuts::register_shortcut(const Shortcut& s) {
  std::lock_guard lock(mu_);
  // Only new registrations are refused: a combination registered before it was scripted as held
  // stays registered and still reaches the handler.
  if (std::find(owned_elsewhere_.begin(), owned_elsewhere_.end(), s) != owned_elsewhere_.end())
    return err("the combination is held by another program");
  // Registering twice succeeds but stores one entry, and unregistering an absent combination
  // succeeds too.
  if (std::find(registered_.begin(), registered_.end(), s) == registered_.end()) registered_.push_back(s);
  return ok();
}

Status MemoryShortcuts::unregister_shortcut(const Shortcut& s) {
  std::lock_guard lock(mu_);
  std::erase(registered_, s);
  return ok();
}

bool MemoryShortcuts::is_registered(const Shortcut& s) const {
  std::lock_guard lock(mu_);
  return std::find(registered_.begin(), registered_.end(), s) != registered_.end();
}

std::vector<Shortcut> MemoryShortcuts::registered() const {
  std::lock_guard lock(mu_);
  return registered_;
}

void MemoryShortcuts::script_owned_elsewhere(const Shortcut& s) {
  std::lock_guard lock(mu_);
  owned_elsewhere_.push_back(s);
}

// Like the real facility, only registered combinations reach the handler.
void MemoryShortcuts::press(const Shortcut& s) {
  // is_registered has released the lock by the time the handler runs, so the handler may register
  // or unregister shortcuts.
  if (is_registered(s) && handler_) handler_(s, ShortcutState::Pressed);
}

void MemoryShortcuts::release(const Shortcut& s) {
  if (is_registered(s) && handler_) handler_(s, ShortcutState::Released);
}

}  // namespace sv::platform::memory
