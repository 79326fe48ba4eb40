#pragma once
// Waiting for the user's input without looking again and again: XInput2's
// raw button (and, when asked, key) events on a connection of their own.
// Raw events reach us whatever window has the pointer or a grab, and they
// leave the input where it was going.

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/linux/x11_connection.hpp"

namespace sv::platform::linux_desktop {

class X11InputEvents {
 public:
  // False when the display has no XInput 2: the caller then polls.
  bool wait(std::chrono::milliseconds limit, bool keys);

 private:
  bool ready();
  void select(bool keys);

  std::mutex mu_;  // one waiter at a time
  bool tried_ = false;
  std::unique_ptr<XConnection> x_;
  int opcode_ = 0;
  int selected_ = -1;  // -1: none yet; else whether keys are selected
};

}  // namespace sv::platform::linux_desktop
