/*
 * Holds at most one update behind a mutex: replace() swaps a new one in, and take() moves it out
 * and leaves the slot empty, so one caller gets it.
 */
#include "updater/pending_update.hpp"

#include <utility>

namespace sv::updater {

std::optional<std::string> PendingUpdateSlot::version() const {
  std::lock_guard lock(mu_);
  if (!update_) return std::nullopt;
  return update_->version;
}

void PendingUpdateSlot::replace(PendingUpdate update) {
  // Declared outside the locked block, so that it is destroyed after the lock is released.
  std::optional<PendingUpdate> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(update_, std::move(update));
  }
  // A previous package's file is closed outside the lock.
}

std::optional<PendingUpdate> PendingUpdateSlot::take() {
  std::lock_guard lock(mu_);
  return std::exchange(update_, std::nullopt);
}

}  // namespace sv::updater
