#pragma once
// The page's side of the memory shell's bridge: channels the test opened
// and the replies it reads back.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bridge.hpp"
#include "platform/memory/memory_loop.hpp"

namespace sv::platform::memory {

class MemoryShell;

// A channel the test opened; records what the native side sent.
class MemoryChannel final : public Channel {
 public:
  Status send(std::string json_text) override;
  std::vector<std::string> messages() const;
  // Waits until at least `n` messages arrived (real time).
  bool wait_for(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void close();  // later sends fail, as for a window that is gone

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> messages_;
  bool closed_ = false;
};

// The answer to one invocation, as the page would see it.
class PendingReply {
 public:
  bool done() const;
  bool ok() const;           // valid once done
  std::string json() const;  // the value or the error, as JSON text
  int answers() const;       // how many times the native side answered
  // Pumps the loop (from the loop thread) until answered.
  bool wait(MemoryLoop& loop, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  friend class MemoryShell;
  struct State {
    mutable std::mutex mu;
    bool done = false, ok = false;
    int answers = 0;
    std::string json;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace sv::platform::memory
