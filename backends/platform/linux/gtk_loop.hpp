#pragma once
// The GTK main loop as the program's event loop. Work posted from any thread
// runs on the GTK thread in the order it was posted.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

class GtkLoop final : public EventLoop {
 public:
  // The calling thread becomes the loop thread (the one that ran gtk_init).
  GtkLoop();
  ~GtkLoop() override;

  bool is_loop_thread() const override;
  void post(std::function<void()> fn) override;
  void invoke_sync(const std::function<void()>& fn) override;
  void quit(int exit_code) override;

  // Runs gtk_main on the loop thread; returns the exit code given to quit().
  int run();

 private:
  static int dispatch(void* self);
  void run_queued();

  std::thread::id loop_thread_;
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
  bool finished_ = false;  // run() returned: nothing posted will run any more
  std::optional<int> exit_code_;
};

}  // namespace sv::platform::linux_desktop
