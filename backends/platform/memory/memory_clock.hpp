#pragma once
// The memory back end's virtual clock.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include "base/clock.hpp"

namespace sv::platform::memory {

// Virtual time. sleep_for advances it at once and runs the events that fall
// due, in time order, on the sleeping thread.
class ManualClock final : public Clock {
 public:
  ManualClock();
  Monotonic now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::nanoseconds d) override;

  void advance(std::chrono::nanoseconds d);  // as sleep_for
  void set_wall(Wall t);
  // Runs `fn` when virtual time reaches now + `after`.
  void at(std::chrono::nanoseconds after, std::function<void()> fn);
  std::chrono::nanoseconds slept() const;  // total virtual sleep

 private:
  mutable std::mutex mu_;
  Monotonic now_;
  Wall wall_;
  std::chrono::nanoseconds slept_{0};
  std::multimap<Monotonic, std::function<void()>> due_;
};

}  // namespace sv::platform::memory
