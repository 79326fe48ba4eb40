/*
 * Keeps the pointers that setup fills in after the handle exists, and hands them out under one
 * mutex. The lock covers only the pointer itself: what it points to must do its own locking.
 */
#include "core/app.hpp"

#include <cassert>
#include <utility>

#include "core/app_state.hpp"

namespace sv::core {

App::App(platform::Shell& shell, platform::Desktop desktop, Runtime& runtime, AppOptions options)
    : shell_(shell), desktop_(desktop), runtime_(runtime), options_(std::move(options)) {}

App::~App() = default;

// Returns a copy of the shared pointer, so the caller keeps the state alive after the lock is
// gone.
std::shared_ptr<AppState> App::try_state() const {
  std::lock_guard lock(mu_);
  return state_;
}

// Needs an earlier register_state with a non-null pointer. The reference is used after the lock is
// released, so it relies on the registered state not being replaced.
AppState& App::state() const {
  std::lock_guard lock(mu_);
  assert(state_ && "the application state is used before setup registered it");
  return *state_;
}

void App::register_state(std::shared_ptr<AppState> state) {
  std::lock_guard lock(mu_);
  state_ = std::move(state);
}

std::shared_ptr<updater::PendingUpdateSlot> App::pending_update() const {
  std::lock_guard lock(mu_);
  return pending_update_;
}

void App::register_pending_update(std::shared_ptr<updater::PendingUpdateSlot> slot) {
  std::lock_guard lock(mu_);
  pending_update_ = std::move(slot);
}

platform::GlobalShortcuts* App::shortcuts() const {
  std::lock_guard lock(mu_);
  return shortcuts_;
}

void App::set_shortcuts(platform::GlobalShortcuts* shortcuts) {
  std::lock_guard lock(mu_);
  shortcuts_ = shortcuts;
}

}  // namespace sv::core
