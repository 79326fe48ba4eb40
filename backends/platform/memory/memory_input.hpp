#pragma once
// Scripted keys, mouse buttons, pointer and idle time; the keys we sent.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/clock.hpp"
#include "platform/desktop.hpp"

namespace sv::platform::memory {

class MemoryInput final : public Input {
 public:
  void send_keys(const std::vector<KeyStroke>& strokes) override;
  bool can_send_keys() override;
  bool is_key_down(KeyName key) override;
  uint32_t mouse_buttons() override;
  Result<PointerPosition> pointer_position() override;
  Result<std::chrono::milliseconds> idle_time() override;
  std::vector<ButtonEvent> take_button_events() override;

  void script_key_down(KeyName key, bool down);
  // Without synthesis, send_keys records nothing and reaches no program.
  void script_key_synthesis(bool available);
  void script_buttons(uint32_t buttons);
  // An event the next take_button_events gives (mouse_buttons stays as it
  // is: a tap too short for a look).
  void script_button_event(ButtonEvent event);
  void script_pointer(std::optional<PointerPosition> p);
  void script_idle(std::chrono::milliseconds idle);
  // The last input came at `at` on `clock`: the idle time grows as the
  // clock moves (this replaces script_idle's fixed value).
  void script_last_input(const Clock& clock, Clock::Monotonic at);
  // Runs after every send_keys with the strokes (to script how the
  // foreground program reacts, for instance putting a copy on the clipboard).
  void on_keys(std::function<void(const std::vector<KeyStroke>&)> reaction);
  std::vector<std::vector<KeyStroke>> sent() const;

 private:
  mutable std::mutex mu_;
  std::set<KeyName> down_;
  bool synthesis_ = true;
  uint32_t buttons_ = 0;
  std::vector<ButtonEvent> button_events_;
  std::optional<PointerPosition> pointer_ = PointerPosition{100, 100};
  std::chrono::milliseconds idle_{0};
  const Clock* input_clock_ = nullptr;
  Clock::Monotonic last_input_{};
  std::function<void(const std::vector<KeyStroke>&)> reaction_;
  std::vector<std::vector<KeyStroke>> sent_;
};

}  // namespace sv::platform::memory
