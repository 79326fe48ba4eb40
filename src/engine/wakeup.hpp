#pragma once
// A wake-up call that any thread may give and one coroutine waits for. A call
// given while nobody waits is kept (as one) for the next wait. A wait ends at
// once when its coroutine is cancelled through the cancellation slot (as the
// || operator of asio::experimental::awaitable_operators does), and every
// later wait does too.
//
// Copies share one state. The waiting coroutine should run on a strand (or a
// one-thread context): its cancellation slot is not thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace sv::engine {

class Wakeup {
 public:
  Wakeup() : shared_(std::make_shared<Shared>()) {}

  void notify() {
    std::unique_lock lock(shared_->mu);
    Waiter w = std::exchange(shared_->waiter, nullptr);
    if (!w) shared_->signalled = true;
    lock.unlock();
    if (w) w(false);
  }

  // Completes with false after a call, with true when cancelled.
  asio::awaitable<bool> wait() const;

 private:
  using Waiter = std::function<void(bool cancelled)>;
  struct Shared {
    std::mutex mu;
    bool signalled = false;
    bool cancelled = false;
    Waiter waiter;
  };

  template <class Token>
  auto async_wait(Token&& token) const {
    return asio::async_initiate<Token, void(bool)>(
        [shared = shared_](auto handler) {
          using Handler = decltype(handler);
          auto slot = asio::get_associated_cancellation_slot(handler);
          auto work =
              asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
          auto held = std::make_shared<std::optional<Handler>>(std::move(handler));
          Waiter complete = [held, work, slot](bool cancelled) mutable {
            asio::post(work, [held, slot, cancelled]() mutable {
              if (slot.is_connected()) slot.clear();
              Handler h = std::move(**held);
              held->reset();
              std::move(h)(cancelled);
            });
          };
          // Armed before the waiter is published: once published, the
          // coroutine may resume on another thread.
          if (slot.is_connected()) {
            slot.assign([shared](asio::cancellation_type) {
              std::unique_lock lock(shared->mu);
              shared->cancelled = true;
              Waiter w = std::exchange(shared->waiter, nullptr);
              lock.unlock();
              if (w) w(true);
            });
          }
          std::unique_lock lock(shared->mu);
          if (shared->cancelled) {
            lock.unlock();
            complete(true);
          } else if (shared->signalled) {
            shared->signalled = false;
            lock.unlock();
            complete(false);
          } else {
            shared->waiter = std::move(complete);
          }
        },
        token);
  }

  std::shared_ptr<Shared> shared_;
};

inline asio::awaitable<bool> Wakeup::wait() const { return async_wait(asio::use_awaitable); }

}  // namespace sv::engine
