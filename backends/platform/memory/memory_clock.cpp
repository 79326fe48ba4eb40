#include "platform/memory/memory_clock.hpp"

#include <utility>
#include <vector>

namespace sv::platform::memory {

namespace {

// A fixed, realistic start, so test runs are reproducible: a day of uptime
// on 2026-06-01T00:00:00Z.
constexpr auto kStartUptime = std::chrono::hours(24);
constexpr auto kStartWall = std::chrono::seconds(1780272000);

}  // namespace

ManualClock::ManualClock() : now_(Monotonic{} + kStartUptime), wall_(Wall{} + kStartWall) {}

Clock::Monotonic ManualClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

Clock::Wall ManualClock::wall_now() const {
  std::lock_guard lock(mu_);
  return wall_;
}

void ManualClock::sleep_for(std::chrono::nanoseconds d) {
  if (d > std::chrono::nanoseconds::zero()) {
    std::lock_guard lock(mu_);
    slept_ += d;
  }
  advance(d);
}

void ManualClock::advance(std::chrono::nanoseconds d) {
  std::unique_lock lock(mu_);
  const Monotonic target = now_ + std::max(d, std::chrono::nanoseconds::zero());
  for (;;) {
    auto next = due_.begin();
    if (next == due_.end() || next->first > target) break;
    // Time stops at each event, so it sees the clock at its own moment.
    if (next->first > now_) {
      wall_ += std::chrono::duration_cast<Wall::duration>(next->first - now_);
      now_ = next->first;
    }
    auto fn = std::move(next->second);
    due_.erase(next);
    lock.unlock();
    fn();
    lock.lock();
  }
  // Another thread may have gone further meanwhile; time never goes back.
  if (target > now_) {
    wall_ += std::chrono::duration_cast<Wall::duration>(target - now_);
    now_ = target;
  }
}

void ManualClock::set_wall(Wall t) {
  std::lock_guard lock(mu_);
  wall_ = t;
}

void ManualClock::at(std::chrono::nanoseconds after, std::function<void()> fn) {
  std::lock_guard lock(mu_);
  due_.emplace(now_ + std::max(after, std::chrono::nanoseconds::zero()), std::move(fn));
}

std::chrono::nanoseconds ManualClock::slept() const {
  std::lock_guard lock(mu_);
  return slept_;
}

}  // namespace sv::platform::memory
