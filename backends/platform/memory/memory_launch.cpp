/*
 * Holds the launch links, one listener for later links, and an autostart flag, each class behind
 * its own mutex. Launch links are read on request through current_urls, while deliver pushes a
 * payload straight to the listener on the calling thread.
 */
#include "platform/memory/memory_launch.hpp"

namespace sv::platform::memory {

Result<std::vector<std::string>> MemoryDeepLinks::current_urls() {
  std::lock_guard lock(mu_);
  return launch_;
}

void MemoryDeepLinks::listen(std::function<void(const std::string& payload)> listener) {
  std::lock_guard lock(mu_);
  // A new listener replaces the previous one.
  listener_ = std::move(listener);
}

void MemoryDeepLinks::script_launch_urls(std::vector<std::string> urls) {
  std::lock_guard lock(mu_);
  launch_ = std::move(urls);
}

void MemoryDeepLinks::script_launch_failure(std::string error) {
  std::lock_guard lock(mu_);
  launch_ = err(std::move(error));
}

void MemoryDeepLinks::deliver(const std::string& payload) {
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mu_);
    listener = listener_;
  }
  // Called outside the lock so the listener may use this object again; with no listener, the
  // payload is dropped and not kept for later.
  if (listener) listener(payload);
}

bool MemoryDeepLinks::has_listener() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(listener_);
}

Result<bool> MemoryAutostart::is_enabled() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return enabled_;
}

Status MemoryAutostart::enable() {
  std::lock_guard lock(mu_);
  // A scripted failure returns before the flag changes, so the earlier setting survives.
  if (failure_) return err(*failure_);
  enabled_ = true;
  return ok();
}

Status MemoryAutostart::disable() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  enabled_ = false;
  return ok();
}

void MemoryAutostart::script_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

bool MemoryAutostart::enabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

}  // namespace sv::platform::memory
