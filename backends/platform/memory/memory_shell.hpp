#pragma once
// The in-memory shell: a deterministic stand-in for the desktop shell that
// tests script and inspect. Its parts (loop, windows, tray, shortcuts, deep
// links and autostart, the page's channels and replies) have modules of
// their own; this header brings them all.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/invocation_gate.hpp"
#include "platform/memory/memory_launch.hpp"
#include "platform/memory/memory_loop.hpp"
#include "platform/memory/memory_page.hpp"
#include "platform/memory/memory_shortcuts.hpp"
#include "platform/memory/memory_tray.hpp"
#include "platform/memory/memory_window.hpp"
#include "platform/shell.hpp"

namespace sv::platform::memory {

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
  // Records the restart and ends the loop with 0 (as the new process would
  // take over), or fails as scripted.
  Status restart(const std::filesystem::path& executable) override;

  // ---- scripting and inspection ----
  MemoryLoop& memory_loop() { return loop_; }
  std::shared_ptr<MemoryWindow> memory_window(std::string_view label);
  std::shared_ptr<MemoryTrayIcon> memory_tray(std::string_view id);
  MemoryShortcuts* memory_shortcuts() { return shortcuts_.get(); }
  MemoryDeepLinks& memory_deep_links() { return deep_links_; }
  MemoryAutostart& memory_autostart() { return autostart_; }

  void script_data_dir(Result<std::filesystem::path> dir);
  void script_restart_failure(std::optional<std::string> error);
  std::vector<std::filesystem::path> restarts() const;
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
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<MemoryTrayIcon>> trays_;
  std::unique_ptr<MemoryShortcuts> shortcuts_;
  MemoryDeepLinks deep_links_;
  MemoryAutostart autostart_;
  // Unscripted: a fresh folder name under the temporary directory, removed
  // with the shell.
  Result<std::filesystem::path> data_dir_;
  std::filesystem::path owned_data_dir_;
  std::optional<std::string> tray_failure_, shortcuts_failure_, restart_failure_;
  std::vector<std::filesystem::path> restarts_;
  std::vector<Shortcut> owned_elsewhere_;
  std::map<uint64_t, std::shared_ptr<MemoryChannel>> channels_;
  uint64_t next_channel_ = 1;
  bool built_ = false;

  Result<std::shared_ptr<Channel>> open_channel(const Json& value);
};

}  // namespace sv::platform::memory
