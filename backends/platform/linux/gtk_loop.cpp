#include "platform/linux/gtk_loop.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <exception>
#include <string>

#include "base/log.hpp"

namespace sv::platform::linux_desktop {
namespace {

void report(const char* what) { log::line(std::string("Lỗi trong vòng lặp sự kiện: ") + what); }

void run_guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("ngoại lệ không rõ");
  }
}

}  // namespace

GtkLoop::GtkLoop() : loop_thread_(std::this_thread::get_id()) {}

GtkLoop::~GtkLoop() = default;

bool GtkLoop::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

void GtkLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (finished_) return;
  queue_.push_back(std::move(fn));
  if (!scheduled_) {
    scheduled_ = true;
    // One idle source drains the whole queue, so posts keep their order.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkLoop::dispatch, this, nullptr);
  }
}

int GtkLoop::dispatch(void* self) {
  static_cast<GtkLoop*>(self)->run_queued();
  return G_SOURCE_REMOVE;
}

void GtkLoop::run_queued() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(queue_);
    scheduled_ = false;
  }
  for (auto& fn : batch) run_guarded(fn);
}

void GtkLoop::invoke_sync(const std::function<void()>& fn) {
  if (is_loop_thread()) {
    fn();
    return;
  }
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  auto wait = std::make_shared<Wait>();
  post([wait, &fn] {
    try {
      fn();
    } catch (...) {
      wait->error = std::current_exception();
    }
    std::lock_guard lock(wait->mu);
    wait->done = true;
    wait->cv.notify_all();
  });
  std::unique_lock lock(wait->mu);
  // A loop that has ended runs nothing more; the caller must not wait for it.
  while (!wait->done) {
    if (wait->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return wait->done; })) break;
    std::lock_guard loop_lock(mu_);
    if (finished_) return;
  }
  if (wait->error) std::rethrow_exception(wait->error);
}

void GtkLoop::quit(int exit_code) {
  {
    std::lock_guard lock(mu_);
    if (!exit_code_) exit_code_ = exit_code;
  }
  if (is_loop_thread()) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  post([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

int GtkLoop::run() {
  {
    std::lock_guard lock(mu_);
    if (exit_code_) {
      finished_ = true;
      return *exit_code_;
    }
  }
  gtk_main();
  std::lock_guard lock(mu_);
  finished_ = true;
  queue_.clear();
  return exit_code_.value_or(0);
}

}  // namespace sv::platform::linux_desktop
