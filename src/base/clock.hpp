#pragma once
// Time. Every sleep in the program goes through a Clock, so tests run the
// loops on a virtual clock.

#include <chrono>
#include <cstdint>

namespace sv {

class Clock {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual Monotonic now() const = 0;
  virtual Wall wall_now() const = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;

  // Milliseconds since 1970-01-01 UTC.
  int64_t unix_ms() const;
};

class SystemClock final : public Clock {
 public:
  Monotonic now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::nanoseconds d) override;
};

// The process-wide real clock.
SystemClock& system_clock();

}  // namespace sv
