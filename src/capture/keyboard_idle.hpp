#pragma once
// How long since the user typed: the desktop only tells the time of the last
// input of any kind, so an input that came while the pointer stayed put and
// no button was held counts as a key (a wheel turn does too). The tracker
// learns only when it is asked.

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/geometry.hpp"

namespace sv::capture {

inline constexpr double kNoKeyboardInput = std::numeric_limits<double>::max();
// The tick of the last input is worked out from the idle time, which the
// desktop measures on a clock of its own: a tick this close to the last one
// is the same input.
inline constexpr uint32_t kTickJitter = 2;

class KeyboardIdle {
 public:
  // One look: the tick (ms, wrapping at 2^32) of the last input and the
  // pointer, none when either cannot be read; whether a button is down; the
  // tick now. Seconds since the last keyboard input, or kNoKeyboardInput.
  double sample(std::optional<uint32_t> last_input_tick, std::optional<platform::Position> pointer,
                bool button_down, uint32_t now_tick);

 private:
  std::mutex mu_;
  uint32_t last_input_ = 0;
  platform::Position pointer_{};
  uint32_t last_keyboard_ = 0;  // 0: none yet
};

}  // namespace sv::capture
