#pragma once
// A lock for coroutines: a task waiting for it yields its thread to others,
// waiters get it in the order they asked, and a task cancelled while it
// waits leaves the lock as it was. The guard releases it when it goes out of
// scope, also when its holder is cancelled. The lock needs no I/O object, so
// it may outlive the run time (as the state that holds it may).

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace sv::engine {

class AsyncLock {
  struct Waiter {
    std::function<void(asio::error_code)> complete;
  };
  struct State {
    std::mutex mu;
    bool held = false;
    std::list<std::shared_ptr<Waiter>> waiters;

    void unlock() {
      std::shared_ptr<Waiter> next;
      {
        std::lock_guard lock(mu);
        if (waiters.empty()) {
          held = false;
          return;
        }
        // Handed over: the lock stays held, now by the first waiter.
        next = std::move(waiters.front());
        waiters.pop_front();
      }
      next->complete({});
    }

    void cancel(const std::shared_ptr<Waiter>& waiter) {
      {
        std::lock_guard lock(mu);
        auto it = std::find(waiters.begin(), waiters.end(), waiter);
        if (it == waiters.end()) return;  // already granted
        waiters.erase(it);
      }
      waiter->complete(asio::error::operation_aborted);
    }
  };

 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    void release() {
      if (auto state = std::exchange(state_, nullptr)) state->unlock();
    }

   private:
    std::shared_ptr<State> state_;
  };

  asio::awaitable<Guard> lock();

 private:
  template <class Token>
  auto acquire(Token&& token) {
    return asio::async_initiate<Token, void(asio::error_code)>(
        [state = state_](auto handler) {
          using Handler = decltype(handler);
          auto executor =
              asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
          auto slot = asio::get_associated_cancellation_slot(handler);
          // std::function needs a copyable target; the handler is move-only.
          auto held_handler = std::make_shared<std::optional<Handler>>(std::move(handler));
          auto waiter = std::make_shared<Waiter>();
          waiter->complete = [held_handler, executor](asio::error_code ec) {
            if (!*held_handler) return;
            asio::post(executor, [h = std::move(**held_handler), ec]() mutable { h(ec); });
            held_handler->reset();
          };
          {
            std::lock_guard lock(state->mu);
            if (state->held) {
              state->waiters.push_back(waiter);
              if (slot.is_connected()) {
                slot.assign([weak_state = std::weak_ptr<State>(state),
                             weak_waiter = std::weak_ptr<Waiter>(waiter)](asio::cancellation_type) {
                  auto s = weak_state.lock();
                  auto w = weak_waiter.lock();
                  if (s && w) s->cancel(w);
                });
              }
              return;
            }
            state->held = true;
          }
          waiter->complete({});
        },
        token);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline asio::awaitable<AsyncLock::Guard> AsyncLock::lock() {
  co_await acquire(asio::use_awaitable);
  co_return Guard(state_);
}

}  // namespace sv::engine
