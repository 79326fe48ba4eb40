#pragma once
// Preferred languages, environment, and threads that are queued for the
// test to run instead of started.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/memory/memory_clock.hpp"

namespace sv::platform::memory {

class MemorySystem final : public System {
 public:
  explicit MemorySystem(ManualClock& clock);
  std::vector<std::string> preferred_ui_languages() override;
  std::optional<std::string> env(std::string_view name) override;
  Status spawn_thread(std::string_view name, size_t stack_size, std::function<void()> body) override;
  Clock& clock() override;

  void script_ui_languages(std::vector<std::string> languages);
  void script_env(std::string name, std::optional<std::string> value);
  void script_spawn_failure(std::optional<std::string> error);
  // Threads are queued, not started: run them here, in start order (with
  // those they start in turn). Returns how many ran.
  size_t run_spawned();
  // Runs only the queued threads of that name; the others stay queued (the
  // never-ending watcher loops, for instance).
  size_t run_spawned(std::string_view name);
  // Names of every thread started so far.
  std::vector<std::string> spawned_names() const;
  size_t queued_threads() const;

 private:
  ManualClock& clock_;
  mutable std::mutex mu_;
  std::vector<std::string> languages_;
  std::map<std::string, std::string, std::less<>> env_;
  std::optional<std::string> spawn_failure_;
  struct Queued {
    std::string name;
    std::function<void()> body;
  };
  std::deque<Queued> queued_;
  size_t run_queued(const std::function<bool(const Queued&)>& pick);
  std::vector<std::string> names_;
};

}  // namespace sv::platform::memory
