/*
 * Answers input queries from scripted state and logs the strokes passed to send_keys. A stroke
 * list is stored first and then handed to the on_keys reaction, which can change other scripted
 * state in response. Idle time has two sources, a fixed value or a clock with the moment of the
 * last input, and the latest script call decides which one counts.
 */
#include "platform/memory/memory_input.hpp"

#include <utility>

namespace sv::platform::memory {

void MemoryInput::send_keys(const std::vector<KeyStroke>& strokes) {
  std::function<void(const std::vector<KeyStroke>&)> reaction;
  {
    std::lock_guard lock(mu_);
    if (!synthesis_) return;
    sent_.push_back(strokes);
    // Copied here and called after the lock is released: the reaction may call back into this
    // object, and the mutex is not recursive.
    reaction = reaction_;
  }
  if (reaction) reaction(strokes);
}

bool MemoryInput::can_send_keys() {
  std::lock_guard lock(mu_);
  return synthesis_;
}

void MemoryInput::script_key_synthesis(bool available) {
  std::lock_guard lock(mu_);
  synthesis_ = available;
}

bool MemoryInput::is_key_down(KeyName key) {
  std::lock_guard lock(mu_);
  return down_.count(key) > 0;
}

uint32_t MemoryInput::mouse_buttons() {
  std::lock_guard lock(mu_);
  return buttons_;
}

Result<PointerPosition> MemoryInput::pointer_position() {
  std::lock_guard lock(mu_);
  if (!pointer_) return err("the pointer position is unknown");
  return *pointer_;
}

Result<std::chrono::milliseconds> MemoryInput::idle_time() {
  std::lock_guard lock(mu_);
  // With a clock at 5000 ms and the last input at 3500 ms, the answer is 1500 ms.
  if (input_clock_)
    return std::chrono::duration_cast<std::chrono::milliseconds>(input_clock_->now() - last_input_);
  return idle_;
}

void MemoryInput::script_last_input(const Clock& clock, Clock::Monotonic at) {
  std::lock_guard lock(mu_);
  // Only the address is kept, so the clock must outlive its use here.
  input_clock_ = &clock;
  last_input_ = at;
}

void MemoryInput::script_key_down(KeyName key, bool down) {
  std::lock_guard lock(mu_);
  if (down)
    down_.insert(key);
  else
    down_.erase(key);
}

void MemoryInput::script_buttons(uint32_t buttons) {
  std::lock_guard lock(mu_);
  buttons_ = buttons;
}

void MemoryInput::script_button_event(ButtonEvent event) {
  std::lock_guard lock(mu_);
  button_events_.push_back(event);
}

std::vector<ButtonEvent> MemoryInput::take_button_events() {
  std::lock_guard lock(mu_);
  // The exchange empties the list, so an event is handed out once.
  return std::exchange(button_events_, {});
}

void MemoryInput::script_pointer(std::optional<PointerPosition> p) {
  std::lock_guard lock(mu_);
  pointer_ = p;
}

void MemoryInput::script_idle(std::chrono::milliseconds idle) {
  std::lock_guard lock(mu_);
  idle_ = idle;
  // Without this, idle_time would go on using the clock and ignore the fixed value.
  input_clock_ = nullptr;
}

void MemoryInput::on_keys(std::function<void(const std::vector<KeyStroke>&)> reaction) {
  std::lock_guard lock(mu_);
  reaction_ = std::move(reaction);
}

std::vector<std::vector<KeyStroke>> MemoryInput::sent() const {
  std::lock_guard lock(mu_);
  return sent_;
}

}  // namespace sv::platform::memory
