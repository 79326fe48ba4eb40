#include "base/clock.hpp"

#include <thread>

namespace sv {

int64_t Clock::unix_ms() const {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall_now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

Clock::Monotonic SystemClock::now() const { return std::chrono::steady_clock::now(); }

Clock::Wall SystemClock::wall_now() const { return std::chrono::system_clock::now(); }

void SystemClock::sleep_for(std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }

SystemClock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace sv
