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

// A source that is never ready and counts the loop's iterations. GLib
// prepares the sources of each iteration in order of priority, down to the
// first that is ready, so this one comes first of all.
struct IterationCounter {
  GSource source;
  uint64_t* count;
};

GSourceFuncs iteration_counter_funcs = {
    [](GSource* source, gint* timeout) -> gboolean {
      *timeout = -1;
      ++*reinterpret_cast<IterationCounter*>(source)->count;
      return FALSE;
    },
    [](GSource*) -> gboolean { return FALSE; },
    [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
    nullptr,
    nullptr,
    nullptr};

}  // namespace

GtkLoop::GtkLoop() : loop_thread_(std::this_thread::get_id()) {
  counter_ = g_source_new(&iteration_counter_funcs, sizeof(IterationCounter));
  reinterpret_cast<IterationCounter*>(counter_)->count = &iteration_;
  g_source_set_priority(counter_, G_MININT);
  g_source_attach(counter_, nullptr);
}

GtkLoop::~GtkLoop() {
  g_source_destroy(counter_);
  g_source_unref(counter_);
}

bool GtkLoop::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

void GtkLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (finished_) return;
  queue_.push_back(std::move(fn));
  ++waiting_;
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
  for (auto& fn : batch) {
    {
      std::lock_guard lock(mu_);
      --waiting_;
    }
    run_guarded(fn);
  }
}

void GtkLoop::run_in_order(std::function<void()> fn) {
  if (is_loop_thread()) {
    std::unique_lock lock(mu_);
    if (finished_) return;
    // Only the first in an iteration: a burst of page messages handled in
    // one iteration gets its answers together after it, which the page takes
    // in far fewer wake-ups than one answer at a time.
    if (waiting_ == 0 && ran_at_iteration_ != iteration_) {
      ran_at_iteration_ = iteration_;
      lock.unlock();
      run_guarded(fn);
      return;
    }
  }
  post(std::move(fn));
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
  waiting_ = 0;
  return exit_code_.value_or(0);
}

}  // namespace sv::platform::linux_desktop
