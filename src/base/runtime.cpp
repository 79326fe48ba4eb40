#include "base/runtime.hpp"

#include <exception>
#include <string>

#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include "base/log.hpp"

namespace sv {
namespace {

// Only the exception's own text: a task's arguments may hold user text or keys.
void report(std::exception_ptr error, std::string_view name) {
  std::string what;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
    what = "lỗi không xác định";
  }
  std::string message = "tác vụ nền lỗi: ";
  if (!name.empty()) {
    message += name;
    message += ": ";
  }
  message += what;
  log::line(message);
}

}  // namespace

Runtime::Runtime(unsigned worker_threads)
    : work_(
          std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_.get_executor())) {
  workers_.reserve(worker_threads);
  for (unsigned i = 0; i < worker_threads; ++i) {
    workers_.emplace_back([this] {
      // A handler posted straight onto the executor may still throw; the
      // worker reports it and goes on serving.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (...) {
          report(std::current_exception(), {});
        }
      }
    });
  }
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void Runtime::post(std::function<void()> fn) {
  asio::post(io_, [fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      report(std::current_exception(), {});
    }
  });
}

void Runtime::spawn(asio::awaitable<void> task, std::string_view name) {
  asio::co_spawn(io_, std::move(task), [name = std::string(name)](std::exception_ptr error) {
    if (error) report(std::move(error), name);
  });
}

asio::awaitable<void> Runtime::sleep(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace sv
