#pragma once
// The asynchronous run time: one asio::io_context run by a pool of worker
// threads. Asynchronous commands, AI requests, cloud calls and the update
// loop are C++20 coroutines (asio::awaitable) spawned on it.

#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace sv {

class Runtime {
 public:
  explicit Runtime(unsigned worker_threads = 4);
  ~Runtime();  // stops the context and joins the workers
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& context() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Runs `fn` on a worker thread. An exception it throws is reported as one
  // line on standard error ("tác vụ nền lỗi: " + what()) and never ends the
  // process.
  void post(std::function<void()> fn);

  // Starts a detached coroutine; an exception escaping it is reported as
  // above and swallowed. A non-empty `name` tags the report:
  // "tác vụ nền lỗi: " + name + ": " + what().
  void spawn(asio::awaitable<void> task, std::string_view name = {});

  // Waits `d` on the run time's timer (for coroutines).
  static asio::awaitable<void> sleep(std::chrono::steady_clock::duration d);

 private:
  asio::io_context io_;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
};

}  // namespace sv
