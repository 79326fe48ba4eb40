// Result, log and clock: the small pieces every module leans on.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/result.hpp"
#include "platform/memory/memory_desktop.hpp"

namespace sv {
namespace {

// A struct as the error type, to show that a Result can carry more than a string.
struct ParseError {
  int line;
  std::string what;
};

Result<int, ParseError> parse_digit(char c) {
  if (c < '0' || c > '9') return err(ParseError{1, "not a digit"});
  return c - '0';
}

// SV_TRY_ASSIGN leaves the function with the error of the first bad character. "123" gives 1 + 2 +
// 3 = 6, "1x" stops at "x", and an empty string gives 0.
Result<int, ParseError> sum_digits(std::string_view s) {
  int total = 0;
  for (char c : s) {
    SV_TRY_ASSIGN(int d, parse_digit(c));
    total += d;
  }
  return total;
}

// Drops the sum and keeps only the error, which passes here from a Result<int> into a
// Result<void>.
Result<void, ParseError> check(std::string_view s) {
  SV_TRY(sum_digits(s));
  return {};
}

TEST(Result, StructErrorsPropagateThroughTry) {
  EXPECT_EQ(sum_digits("123").value(), 6);
  auto bad = check("1x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().what, "not a digit");
  EXPECT_TRUE(check("42").ok());
}

// Value and error have the same type here, so only the `err` wrapper tells them apart.
TEST(Result, StringValueAndStringErrorStayApart) {
  Result<std::string> value = std::string("text");
  Result<std::string> error = err("text");
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.value_or("fallback"), "fallback");
  EXPECT_FALSE(Result<int>().ok());  // a default never reads as success
}

TEST(Log, SinkReceivesWholeLinesAndCanBeRestored) {
  std::vector<std::string> lines;
  std::mutex m;
  auto previous = log::set_sink([&](std::string_view t) {
    // Four threads log at once, so the vector needs the lock. Their order is not fixed, hence the
    // sort before comparing.
    std::lock_guard lock(m);
    lines.emplace_back(t);
  });
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int i = 0; i < 4; ++i) threads.emplace_back([i] { log::line("line " + std::to_string(i)); });
  for (auto& t : threads) t.join();
  // The sink refers to `lines` and `m`, so it must be removed before they go out of scope.
  log::set_sink(previous);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3"}));
  log::line("after restore");  // goes to standard error, not to the old sink
  EXPECT_EQ(lines.size(), 4u);
}

TEST(Log, WithoutSinkWritesTheLineAndABreakToStandardError) {
  testing::internal::CaptureStderr();
  log::line("Không mở được lịch sử: x");
  log::line("");
  // The empty line still writes its break, which is the second of the two at the end.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Không mở được lịch sử: x\n\n");
}

TEST(Clock, UnixMillisecondsNeverNegative) {
  using namespace std::chrono;
  platform::memory::ManualClock clock;
  clock.set_wall(Clock::Wall(milliseconds(1700000000123)));
  EXPECT_EQ(clock.unix_ms(), 1700000000123);
  // A wall time before the Unix epoch, here by 24 hours, reads as 0 and not as a negative number.
  clock.set_wall(Clock::Wall(-hours(24)));
  EXPECT_EQ(clock.unix_ms(), 0);
  EXPECT_GT(system_clock().unix_ms(), 1700000000000);
}

}  // namespace
}  // namespace sv
