#pragma once
// The memory shell's event loop: the loop thread is the thread that created
// it (the test's thread); work posted from other threads waits in a queue
// until the test pumps it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/shell.hpp"

namespace sv::platform::memory {

class MemoryShell;

class MemoryLoop final : public EventLoop {
 public:
  MemoryLoop();
  // Work still queued is dropped; an invoke_sync waiting on it returns
  // without having run.
  ~MemoryLoop() override;
  MemoryLoop(const MemoryLoop&) = delete;
  MemoryLoop& operator=(const MemoryLoop&) = delete;
  bool is_loop_thread() const override;
  void post(std::function<void()> fn) override;
  void invoke_sync(const std::function<void()>& fn) override;
  void quit(int exit_code) override;

  // Runs what is queued now (and what that queues), on the calling thread,
  // which must be the loop thread. Returns how many ran.
  size_t run_pending();
  // Pumps until `done` is true or `timeout` passes; true when done.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<int> exit_code() const;
  // How many posted functions wait to run.
  size_t queued() const;

 private:
  friend class MemoryShell;
  // Pumps until quit is called (or has been); returns the exit code.
  int run_until_quit();
  std::thread::id loop_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
};

}  // namespace sv::platform::memory
