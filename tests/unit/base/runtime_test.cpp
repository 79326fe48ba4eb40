#include "base/runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <vector>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_future.hpp>

#include "base/result.hpp"
#include "support/log_capture.hpp"

namespace sv {
namespace {

TEST(Runtime, FailingTasksAreReportedAndTheRuntimeGoesOn) {
  testing::LogCapture log;
  std::promise<void> after;
  {
    Runtime rt(2);
    rt.post([] { throw std::runtime_error("posted boom"); });
    rt.spawn([]() -> asio::awaitable<void> {
      co_await Runtime::sleep(std::chrono::milliseconds(1));
      throw std::runtime_error("coroutine boom");
    }());
    rt.spawn(
        []() -> asio::awaitable<void> {
          co_await Runtime::sleep(std::chrono::milliseconds(0));
          throw 42;
        }(),
        "update loop");
    // A handler posted past the wrapper still does not take the worker down.
    asio::post(rt.context(), [] { throw std::logic_error("raw boom"); });
    rt.spawn([](std::promise<void>& p) -> asio::awaitable<void> {
      co_await Runtime::sleep(std::chrono::milliseconds(20));
      p.set_value();
    }(after));
    ASSERT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  auto lines = log.lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "tác vụ nền lỗi: coroutine boom",
                       "tác vụ nền lỗi: posted boom",
                       "tác vụ nền lỗi: raw boom",
                       "tác vụ nền lỗi: update loop: lỗi không xác định",
                   }));
}

Result<int> half(int n) {
  if (n % 2) return err("odd");
  return n / 2;
}

asio::awaitable<Result<int>> quarter(int n) {
  SV_CO_TRY_ASSIGN(int h, half(n));
  SV_CO_TRY(half(h));
  co_return h / 2;
}

TEST(Runtime, CoroutinesPropagateErrorsWithCoTry) {
  Runtime rt(1);
  auto run = [&](int n) { return asio::co_spawn(rt.context(), quarter(n), asio::use_future).get(); };
  EXPECT_EQ(run(8).value(), 2);
  EXPECT_EQ(run(6).error(), "odd");
  EXPECT_EQ(run(7).error(), "odd");
}

// A one-shot signal for coroutines on one thread.
struct Gate {
  explicit Gate(asio::io_context& io) : timer(io, asio::steady_timer::time_point::max()) {}
  void open() {
    is_open = true;
    timer.cancel();
  }
  asio::awaitable<void> wait() {
    while (!is_open) {
      asio::error_code ec;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }
  asio::steady_timer timer;
  bool is_open = false;
};

TEST(Runtime, SpawnedCoroutinesRunConcurrently) {
  // Each opens its own gate and waits for the other's: run one after the
  // other, the first would wait forever.
  Runtime rt(1);
  Gate a(rt.context()), b(rt.context());
  std::promise<void> done_a, done_b;
  auto meet = [](Gate& mine, Gate& other, std::promise<void>& done) -> asio::awaitable<void> {
    mine.open();
    co_await other.wait();
    done.set_value();
  };
  rt.spawn(meet(a, b, done_a));
  rt.spawn(meet(b, a, done_b));
  EXPECT_EQ(done_a.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(done_b.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace sv
