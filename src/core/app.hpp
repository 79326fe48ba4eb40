#pragma once
// The application handle: what every command, handler, task and thread
// reaches the program through. It lives for the whole process (in tests, for
// the whole test), so threads may keep a reference.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.hpp"
#include "base/runtime.hpp"
#include "core/update_options.hpp"
#include "platform/desktop.hpp"
#include "platform/shell.hpp"

namespace sv::updater {
class PendingUpdateSlot;
}

namespace sv::core {

struct AppState;

// Settings of the build and of tests (tests shorten every time-out).
struct AppOptions {
  std::string builtin_cloud_url;  // empty: the build's SV_CLOUD_BASE_URL

  // Cloud HTTP client: connect 5 s, keep-alive 30 s, idle connections 90 s,
  // no whole-request limit (streams stay open as long as they flow).
  std::chrono::milliseconds cloud_connect_timeout{5000};
  std::chrono::milliseconds cloud_keepalive{30000};
  std::chrono::milliseconds cloud_idle_timeout{90000};
  // Whole-request limit of the cloud calls that are not streams
  // (registration, usage, health).
  std::chrono::milliseconds cloud_request_timeout{30000};

  // Provider HTTP client: connect 8 s, whole request 120 s.
  std::chrono::milliseconds provider_connect_timeout{8000};
  std::chrono::milliseconds provider_request_timeout{120000};
  // Anthropic requests are tried once more after a failure that may pass;
  // this is the wait before that try.
  std::chrono::milliseconds anthropic_retry_delay{500};

  // On exit, the longest wait for the desktop's clipboard manager to take
  // what we own on the clipboard.
  std::chrono::milliseconds clipboard_keep_limit{1000};

  // A CA bundle for tests that serve TLS from loopback; empty: the system's.
  std::string ca_file;

  UpdateOptions update;
};

class App {
 public:
  App(platform::Shell& shell, platform::Desktop desktop, Runtime& runtime, AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Shell& shell() { return shell_; }
  const platform::Desktop& desktop() const { return desktop_; }
  Runtime& runtime() { return runtime_; }
  Clock& clock() { return desktop_.system->clock(); }
  const AppOptions& options() const { return options_; }

  // The managed state: null until setup registers it. Code that may run
  // before that (the update check) must test for null.
  std::shared_ptr<AppState> try_state() const;
  // For code that runs only after setup (commands, handlers).
  AppState& state() const;
  void register_state(std::shared_ptr<AppState> state);

  // The downloaded-update slot beside the state; null until setup registers it.
  std::shared_ptr<updater::PendingUpdateSlot> pending_update() const;
  void register_pending_update(std::shared_ptr<updater::PendingUpdateSlot> slot);

  // The global-shortcut facility once setup added it.
  platform::GlobalShortcuts* shortcuts() const;
  void set_shortcuts(platform::GlobalShortcuts* shortcuts);

 private:
  platform::Shell& shell_;
  platform::Desktop desktop_;
  Runtime& runtime_;
  AppOptions options_;
  mutable std::mutex mu_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<updater::PendingUpdateSlot> pending_update_;
  platform::GlobalShortcuts* shortcuts_ = nullptr;
};

}  // namespace sv::core
