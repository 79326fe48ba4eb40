#pragma once
// Keyboard synthesis (XTest), key state (XQueryKeymap), pointer and buttons
// (XQueryPointer), idle time (XScreenSaver) and waiting for input (XInput2).

#include <memory>

#include "platform/desktop.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_input_events.hpp"

namespace sv::platform::linux_desktop {

class X11Input final : public Input {
 public:
  explicit X11Input(std::shared_ptr<SharedConnection> x) : x_(std::move(x)) {}
  void send_keys(const std::vector<KeyStroke>& strokes) override;
  bool can_send_keys() override;
  bool is_key_down(KeyName key) override;
  uint32_t mouse_buttons() override;
  Result<PointerPosition> pointer_position() override;
  Result<std::chrono::milliseconds> idle_time() override;
  bool wait_for_input(std::chrono::milliseconds limit, bool keys) override;
  std::vector<ButtonEvent> take_button_events() override;

 private:
  std::shared_ptr<SharedConnection> x_;
  X11InputEvents events_;
};

}  // namespace sv::platform::linux_desktop
