#pragma once
// Waiting for the user's input without looking again and again: XInput2's
// raw button (and, when asked, key) events on a connection of their own.
// Raw events reach us whatever window has the pointer or a grab, and they
// leave the input where it was going. The left and right button events are
// kept for the caller: a press shorter than its next look at the buttons
// shows only in them. Raw events tell no place, so the core button events,
// watched through RECORD where the server has it, tell where the pointer
// was at each: a whole drag may be over before the caller looks.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/linux/x11_connection.hpp"

namespace sv::platform::linux_desktop {

class X11InputEvents {
 public:
  // False when the display has no XInput 2: the caller then polls.
  bool wait(std::chrono::milliseconds limit, bool keys);
  std::vector<ButtonEvent> take_buttons();

 private:
  bool ready();
  void record();
  void select(bool keys);
  void read_events(Display* d);
  void read_places();
  bool match_places();  // true when every button event has its place
  static void on_record(XPointer self, XRecordInterceptData* data);

  std::mutex mu_;  // one waiter at a time
  bool tried_ = false;
  std::unique_ptr<XConnection> x_;
  int opcode_ = 0;
  int selected_ = -1;  // -1: none yet; else whether keys are selected
  std::unique_ptr<XConnection> record_control_, record_data_;
  std::mutex buttons_mu_;
  std::vector<ButtonEvent> buttons_;
  // Core button events seen through RECORD, not yet matched to a raw one.
  std::vector<ButtonEvent> places_;
};

}  // namespace sv::platform::linux_desktop
