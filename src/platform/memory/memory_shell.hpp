#pragma once
// The in-memory shell: a deterministic stand-in for the desktop shell that
// tests script and inspect. The loop thread is the thread that created the
// shell (the test's thread); work posted from other threads waits in a queue
// until the test pumps it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/invocation_gate.hpp"
#include "platform/shell.hpp"

namespace sv::platform::memory {

class MemoryShell;

// The desktop the memory back end pretends to have: one 1920x1080 monitor at
// 0,0, scale 1, its work area minus a 40 px bottom panel.
Monitor standard_monitor();

class MemoryLoop final : public EventLoop {
 public:
  MemoryLoop();
  // Work still queued is dropped; an invoke_sync waiting on it returns
  // without having run.
  ~MemoryLoop() override;
  MemoryLoop(const MemoryLoop&) = delete;
  MemoryLoop& operator=(const MemoryLoop&) = delete;
  bool is_loop_thread() const override;
  void post(std::function<void()> fn) override;
  void invoke_sync(const std::function<void()>& fn) override;
  void quit(int exit_code) override;

  // Runs what is queued now (and what that queues), on the calling thread,
  // which must be the loop thread. Returns how many ran.
  size_t run_pending();
  // Pumps until `done` is true or `timeout` passes; true when done.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<int> exit_code() const;
  // How many posted functions wait to run.
  size_t queued() const;

 private:
  friend class MemoryShell;
  // Pumps until quit is called (or has been); returns the exit code.
  int run_until_quit();
  std::thread::id loop_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
};

struct EmittedEvent {
  std::string event;
  std::string payload;  // JSON text
};

class MemoryWindow final : public Window {
 public:
  explicit MemoryWindow(std::string label);
  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<Position> outer_position() override;
  Result<Size> outer_size() override;
  Status set_outer_position(Position p) override;
  Status set_logical_size(double width, double height) override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Status set_theme(Theme theme) override;
  Status emit(std::string_view event, std::string_view payload_json) override;

  // ---- inspection and scripting (thread-safe) ----
  // Every operation in call order: "show", "hide", "unminimize", "focus",
  // "move x,y", "resize w,h", "theme system|light|dark".
  std::vector<std::string> operations() const;
  void clear_operations();
  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view event) const;
  void clear_events();
  bool visible() const;
  bool focused() const;
  bool minimized() const;
  std::optional<Theme> theme() const;  // none: never set
  Position position() const;

  void set_minimized(bool m);
  void script_size(Size physical);
  void script_scale(double scale);
  void script_monitor(std::optional<Monitor> m);
  // Every operation fails with this text while set.
  void script_failure(std::optional<std::string> error);

 private:
  Status record(std::string op);
  std::string label_;
  mutable std::mutex mu_;
  std::vector<std::string> ops_;
  std::vector<EmittedEvent> events_;
  bool visible_ = false, focused_ = false, minimized_ = false;
  std::optional<Theme> theme_;
  Position position_{};
  Size size_{400, 300};
  double scale_ = 1.0;
  std::optional<Monitor> monitor_ = standard_monitor();
  std::optional<std::string> failure_;
};

class MemoryTrayIcon final : public TrayIcon {
 public:
  explicit MemoryTrayIcon(TrayIconSpec spec);
  const std::string& id() const override { return spec_.id; }
  Status set_menu(const Menu& menu) override;

  const TrayIconSpec& spec() const { return spec_; }
  Menu menu() const;
  // Fires the handlers, as a click would (call on the loop thread).
  void click_item(const std::string& item_id);
  void click_icon(TrayIconEventKind kind);
  void script_set_menu_failure(std::optional<std::string> error);

 private:
  TrayIconSpec spec_;
  mutable std::mutex mu_;
  Menu menu_;
  std::optional<std::string> set_menu_failure_;
};

class MemoryShortcuts final : public GlobalShortcuts {
 public:
  explicit MemoryShortcuts(ShortcutHandler handler);
  Status register_shortcut(const Shortcut& s) override;
  Status unregister_shortcut(const Shortcut& s) override;
  bool is_registered(const Shortcut& s) const override;

  std::vector<Shortcut> registered() const;
  // A combination another program holds: registering it fails.
  void script_owned_elsewhere(const Shortcut& s);
  // Delivers a press or release as the facility would (loop thread).
  void press(const Shortcut& s);
  void release(const Shortcut& s);

 private:
  ShortcutHandler handler_;
  mutable std::mutex mu_;
  std::vector<Shortcut> registered_;
  std::vector<Shortcut> owned_elsewhere_;
};

class MemoryDeepLinks final : public DeepLinks {
 public:
  Result<std::vector<std::string>> current_urls() override;
  void listen(std::function<void(const std::string& payload)> listener) override;

  void script_launch_urls(std::vector<std::string> urls);
  void script_launch_failure(std::string error);
  // Delivers a "deep-link://new-url" payload to the listener.
  void deliver(const std::string& payload);
  bool has_listener() const;

 private:
  mutable std::mutex mu_;
  Result<std::vector<std::string>> launch_{std::vector<std::string>{}};
  std::function<void(const std::string&)> listener_;
};

class MemoryAutostart final : public Autostart {
 public:
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

  void script_failure(std::optional<std::string> error);
  bool enabled() const;

 private:
  mutable std::mutex mu_;
  bool enabled_ = false;
  std::optional<std::string> failure_;
};

// A channel the test opened; records what the native side sent.
class MemoryChannel final : public Channel {
 public:
  Status send(std::string json_text) override;
  std::vector<std::string> messages() const;
  // Waits until at least `n` messages arrived (real time).
  bool wait_for(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void close();  // later sends fail, as for a window that is gone

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> messages_;
  bool closed_ = false;
};

// The answer to one invocation, as the page would see it.
class PendingReply {
 public:
  bool done() const;
  bool ok() const;           // valid once done
  std::string json() const;  // the value or the error, as JSON text
  int answers() const;       // how many times the native side answered
  // Pumps the loop (from the loop thread) until answered.
  bool wait(MemoryLoop& loop, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  friend class MemoryShell;
  struct State {
    mutable std::mutex mu;
    bool done = false, ok = false;
    int answers = 0;
    std::string json;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class MemoryShell final : public Shell {
 public:
  MemoryShell();
  ~MemoryShell() override;

  Status build(const config::Context& context, ShellCallbacks callbacks) override;
  int run() override;  // pumps until quit; returns the exit code
  EventLoop& loop() override { return loop_; }
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Status emit_all(std::string_view event, std::string_view payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
  Result<GlobalShortcuts*> add_global_shortcuts(ShortcutHandler handler) override;
  DeepLinks& deep_links() override { return deep_links_; }
  Autostart& autostart() override { return autostart_; }
  Result<std::filesystem::path> app_data_dir() override;

  // ---- scripting and inspection ----
  MemoryLoop& memory_loop() { return loop_; }
  std::shared_ptr<MemoryWindow> memory_window(std::string_view label);
  std::shared_ptr<MemoryTrayIcon> memory_tray(std::string_view id);
  MemoryShortcuts* memory_shortcuts() { return shortcuts_.get(); }
  MemoryDeepLinks& memory_deep_links() { return deep_links_; }
  MemoryAutostart& memory_autostart() { return autostart_; }

  void script_data_dir(Result<std::filesystem::path> dir);
  void script_tray_failure(std::optional<std::string> error);
  void script_shortcuts_failure(std::optional<std::string> error);
  // A combination another program holds, scripted before or after setup
  // adds the facility.
  void script_shortcut_owned_elsewhere(const Shortcut& s);

  // Invokes a command as our own page in `window` would, through the gate
  // the desktop shell uses (so the permission check applies); the reply is
  // read back through the returned handle. The command handler runs on the
  // loop thread, as in the shell (at once when called there).
  PendingReply invoke(std::string_view window, std::string_view command, const Json& args = Json::object());
  // A channel argument: pass the returned value in the args; `out` is the
  // channel the native side will send to.
  Json new_channel_arg(std::shared_ptr<MemoryChannel>& out);

  // Fires a window event through the hook (on the loop thread); returns
  // whether the hook prevented the close. The window itself is left as it
  // is, so a test sees only what the hook did.
  bool fire_window_event(std::string_view label, WindowEventKind kind);

 private:
  MemoryLoop loop_;
  ShellCallbacks callbacks_;
  InvocationGate gate_;
  std::map<std::string, std::shared_ptr<MemoryWindow>, std::less<>> windows_;
  std::vector<std::string> window_order_;
  std::mutex mu_;
  std::vector<std::shared_ptr<MemoryTrayIcon>> trays_;
  std::unique_ptr<MemoryShortcuts> shortcuts_;
  MemoryDeepLinks deep_links_;
  MemoryAutostart autostart_;
  // Unscripted: a fresh folder name under the temporary directory, removed
  // with the shell.
  Result<std::filesystem::path> data_dir_;
  std::filesystem::path owned_data_dir_;
  std::optional<std::string> tray_failure_, shortcuts_failure_;
  std::vector<Shortcut> owned_elsewhere_;
  std::map<uint64_t, std::shared_ptr<MemoryChannel>> channels_;
  uint64_t next_channel_ = 1;
  bool built_ = false;

  Result<std::shared_ptr<Channel>> open_channel(const Json& value);
};

}  // namespace sv::platform::memory
