/*
 * Serves scripted languages and environment values, and turns thread starts into queue entries.
 * The run_spawned calls execute queued bodies on the calling thread through run_queued, so nothing
 * runs until asked for. Names are logged apart from the queue and outlive it.
 */
#include "platform/memory/memory_system.hpp"

#include <utility>

namespace sv::platform::memory {

MemorySystem::MemorySystem(ManualClock& clock) : clock_(clock) {}

std::vector<std::string> MemorySystem::preferred_ui_languages() {
  std::lock_guard lock(mu_);
  return languages_;
}

std::optional<std::string> MemorySystem::env(std::string_view name) {
  std::lock_guard lock(mu_);
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

Status MemorySystem::spawn_thread(std::string_view name, size_t, std::function<void()> body) {
  std::lock_guard lock(mu_);
  if (spawn_failure_) return err(*spawn_failure_);
  // Reached only when the start succeeds; the name stays listed after the body has run, while
  // queued_threads() drops.
  names_.emplace_back(name);
  queued_.push_back(Queued{std::string(name), std::move(body)});
  return ok();
}

Clock& MemorySystem::clock() { return clock_; }

void MemorySystem::script_ui_languages(std::vector<std::string> languages) {
  std::lock_guard lock(mu_);
  languages_ = std::move(languages);
}

void MemorySystem::script_env(std::string name, std::optional<std::string> value) {
  std::lock_guard lock(mu_);
  // No value removes the variable, so env() returns none; an empty string keeps it set.
  if (value)
    env_.insert_or_assign(std::move(name), std::move(*value));
  else
    env_.erase(name);
}

void MemorySystem::script_spawn_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  spawn_failure_ = std::move(error);
}

size_t MemorySystem::run_spawned() {
  return run_queued([](const Queued&) { return true; });
}

size_t MemorySystem::run_spawned(std::string_view name) {
  return run_queued([&](const Queued& q) { return q.name == name; });
}

// Bodies run outside the lock: they may start threads of their own.
size_t MemorySystem::run_queued(const std::function<bool(const Queued&)>& pick) {
  // Takes one body at a time and searches again from the front, since a body may have changed the
  // queue. With A and B queued and A starting C, the order is A, B, C and the result 3. If each
  // matching body queues another match, this does not return.
  size_t ran = 0;
  for (;;) {
    std::function<void()> body;
    {
      std::lock_guard lock(mu_);
      auto it = std::find_if(queued_.begin(), queued_.end(), pick);
      if (it == queued_.end()) return ran;
      // The body is moved out before the erase destroys its entry, and so can run after the lock
      // is gone.
      body = std::move(it->body);
      queued_.erase(it);
    }
    body();
    ++ran;
  }
}

std::vector<std::string> MemorySystem::spawned_names() const {
  std::lock_guard lock(mu_);
  return names_;
}

size_t MemorySystem::queued_threads() const {
  std::lock_guard lock(mu_);
  return queued_.size();
}

}  // namespace sv::platform::memory
