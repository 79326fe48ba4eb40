#pragma once
// Keyboard and pointer. For now only the pointer position is real; key
// synthesis, key state, buttons and idle time come with the capture work.

#include "platform/desktop.hpp"
#include "platform/linux/gtk_loop.hpp"

namespace sv::platform::linux_desktop {

class LinuxInput final : public Input {
 public:
  explicit LinuxInput(GtkLoop& loop) : loop_(loop) {}
  void send_keys(const std::vector<KeyStroke>& strokes) override;
  bool is_key_down(KeyName key) override;
  uint32_t mouse_buttons() override;
  Result<PointerPosition> pointer_position() override;
  Result<std::chrono::milliseconds> idle_time() override;

 private:
  GtkLoop& loop_;
};

}  // namespace sv::platform::linux_desktop
