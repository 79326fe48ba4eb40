#pragma once
// The GTK main loop as the program's event loop. Work posted from any thread
// runs on the GTK thread in the order it was posted.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/shell.hpp"

typedef struct _GSource GSource;

namespace sv::platform::linux_desktop {

class GtkLoop final : public EventLoop {
 public:
  // The calling thread becomes the loop thread (the one that ran gtk_init).
  GtkLoop();
  ~GtkLoop() override;

  bool is_loop_thread() const override;
  void post(std::function<void()> fn) override;
  // Runs `fn` after everything posted before it: at once when called on the
  // loop thread with nothing posted still waiting to run and nothing run this
  // way yet in this iteration of the loop, else posted. A lone answer so
  // saves an iteration of the loop.
  void run_in_order(std::function<void()> fn);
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
  // Posted and not yet started, including the rest of a batch being run.
  size_t waiting_ = 0;
  // Counts the loop's iterations; both counts are the loop thread's own.
  GSource* counter_ = nullptr;
  uint64_t iteration_ = 0;
  uint64_t ran_at_iteration_ = ~uint64_t{0};  // the last run_in_order at once
  bool scheduled_ = false;
  bool finished_ = false;  // run() returned: nothing posted will run any more
  std::optional<int> exit_code_;
};

}  // namespace sv::platform::linux_desktop
