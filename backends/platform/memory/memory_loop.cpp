#include "platform/memory/memory_loop.hpp"

#include <cassert>
#include <exception>
#include <memory>
#include <utility>

namespace sv::platform::memory {

namespace {

// The waiting side of one cross-thread invoke_sync.
struct SyncCall {
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  std::exception_ptr error;

  void finish(std::exception_ptr e) {
    std::lock_guard lock(mu);
    if (finished) return;
    finished = true;
    error = std::move(e);
    cv.notify_all();
  }
};

// Lives in the posted closure: when the closure is dropped without running
// (the loop went away), the waiter is released all the same.
struct SyncTicket {
  std::shared_ptr<SyncCall> call;
  explicit SyncTicket(std::shared_ptr<SyncCall> c) : call(std::move(c)) {}
  SyncTicket(const SyncTicket&) = delete;
  SyncTicket& operator=(const SyncTicket&) = delete;
  ~SyncTicket() { call->finish(nullptr); }
};

}  // namespace

MemoryLoop::MemoryLoop() : loop_thread_(std::this_thread::get_id()) {}

MemoryLoop::~MemoryLoop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(queue_);
  }
}

bool MemoryLoop::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

// Notifying under the lock lets the loop be destroyed as soon as it has seen
// the work.
void MemoryLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

void MemoryLoop::invoke_sync(const std::function<void()>& fn) {
  if (is_loop_thread()) {
    fn();
    return;
  }
  auto call = std::make_shared<SyncCall>();
  auto ticket = std::make_shared<SyncTicket>(call);
  post([ticket, &fn] {
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    ticket->call->finish(std::move(error));
  });
  ticket.reset();
  std::unique_lock lock(call->mu);
  call->cv.wait(lock, [&] { return call->finished; });
  if (call->error) std::rethrow_exception(call->error);
}

void MemoryLoop::quit(int exit_code) {
  std::lock_guard lock(mu_);
  exit_code_ = exit_code;
  cv_.notify_all();
}

size_t MemoryLoop::run_pending() {
  assert(is_loop_thread());
  size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

bool MemoryLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // `done` may turn true on another thread without posting anything, so
    // the wait is short.
    std::unique_lock lock(mu_);
    cv_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(1)),
                   [&] { return !queue_.empty(); });
  }
}

int MemoryLoop::run_until_quit() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return exit_code_.has_value() || !queue_.empty(); });
      if (exit_code_) return *exit_code_;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

std::optional<int> MemoryLoop::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

size_t MemoryLoop::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

}  // namespace sv::platform::memory
