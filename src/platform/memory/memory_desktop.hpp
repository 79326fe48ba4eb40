#pragma once
// In-memory desktop services: a virtual clock, a scripted clipboard and
// PRIMARY selection, key and mouse state, monitors, foreground window and
// process table, OCR and region snip results, a credential map, preferred
// languages, environment, and queued threads that tests run.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "platform/desktop.hpp"

namespace sv::platform::memory {

// Virtual time. sleep_for advances it at once and runs the events that fall
// due, in time order, on the sleeping thread.
class ManualClock final : public Clock {
 public:
  ManualClock();
  Monotonic now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::nanoseconds d) override;

  void advance(std::chrono::nanoseconds d);  // as sleep_for
  void set_wall(Wall t);
  // Runs `fn` when virtual time reaches now + `after`.
  void at(std::chrono::nanoseconds after, std::function<void()> fn);
  std::chrono::nanoseconds slept() const;  // total virtual sleep

 private:
  mutable std::mutex mu_;
  Monotonic now_;
  Wall wall_;
  std::chrono::nanoseconds slept_{0};
  std::multimap<Monotonic, std::function<void()>> due_;
};

class MemoryClipboard final : public Clipboard {
 public:
  Result<std::string> read_text() override;
  void write_text(std::string_view text) override;
  Result<RgbaImage> read_image() override;
  uint64_t sequence() override;
  std::optional<std::string> read_primary() override;
  std::optional<uint32_t> primary_owner_pid() override;
  uint64_t primary_sequence() override;
  bool save_to_manager(std::chrono::milliseconds limit) override;

  // Scripting: what another program puts there (each call bumps the sequence).
  void script_text(std::optional<std::string> text);
  void script_image(std::optional<RgbaImage> image);
  void script_busy(bool busy);  // reads fail, writes do nothing
  void script_primary(std::optional<std::string> text, std::optional<uint32_t> owner_pid);
  // Whether a clipboard manager runs and keeps what it is asked to.
  void script_manager(bool keeps);
  // Inspection.
  std::optional<std::string> text() const;
  std::vector<std::string> writes() const;                       // every write_text, in order
  std::vector<std::chrono::milliseconds> manager_saves() const;  // each save's limit

 private:
  mutable std::mutex mu_;
  std::optional<std::string> text_;
  std::optional<RgbaImage> image_;
  bool busy_ = false;
  uint64_t sequence_ = 1;
  std::optional<std::string> primary_;
  std::optional<uint32_t> primary_pid_;
  uint64_t primary_sequence_ = 1;
  std::vector<std::string> writes_;
  bool owned_ = false;  // the last change was our own write
  bool manager_keeps_ = false;
  std::vector<std::chrono::milliseconds> manager_saves_;
};

class MemoryInput final : public Input {
 public:
  void send_keys(const std::vector<KeyStroke>& strokes) override;
  bool can_send_keys() override;
  bool is_key_down(KeyName key) override;
  uint32_t mouse_buttons() override;
  Result<PointerPosition> pointer_position() override;
  Result<std::chrono::milliseconds> idle_time() override;

  void script_key_down(KeyName key, bool down);
  // Without synthesis, send_keys records nothing and reaches no program.
  void script_key_synthesis(bool available);
  void script_buttons(uint32_t buttons);
  void script_pointer(std::optional<PointerPosition> p);
  void script_idle(std::chrono::milliseconds idle);
  // Runs after every send_keys with the strokes (to script how the
  // foreground program reacts, for instance putting a copy on the clipboard).
  void on_keys(std::function<void(const std::vector<KeyStroke>&)> reaction);
  std::vector<std::vector<KeyStroke>> sent() const;

 private:
  mutable std::mutex mu_;
  std::set<KeyName> down_;
  bool synthesis_ = true;
  uint32_t buttons_ = 0;
  std::optional<PointerPosition> pointer_ = PointerPosition{100, 100};
  std::chrono::milliseconds idle_{0};
  std::function<void(const std::vector<KeyStroke>&)> reaction_;
  std::vector<std::vector<KeyStroke>> sent_;
};

class MemoryScreens final : public Screens {
 public:
  MemoryScreens();  // standard_monitor() (memory_shell.hpp) alone
  Result<std::vector<Monitor>> monitors() override;
  Result<std::optional<Monitor>> monitor_at(Position p) override;
  void script_monitors(std::vector<Monitor> monitors);
  void script_failure(bool fail);

 private:
  mutable std::mutex mu_;
  std::vector<Monitor> monitors_;
  bool fail_ = false;
};

class MemoryWindows final : public Windows {
 public:
  std::optional<NativeWindowId> foreground_window() override;
  uint32_t window_pid(NativeWindowId id) override;
  Status activate_window(NativeWindowId id) override;
  std::vector<TopLevelWindow> top_level_windows() override;

  void script_windows(std::vector<TopLevelWindow> windows);
  void script_foreground(std::optional<NativeWindowId> id);
  std::vector<NativeWindowId> activations() const;

 private:
  mutable std::mutex mu_;
  std::vector<TopLevelWindow> windows_;
  std::optional<NativeWindowId> foreground_;
  std::vector<NativeWindowId> activations_;
};

class MemoryProcesses final : public Processes {
 public:
  uint32_t own_pid() override;
  Status open_uri(std::string_view uri) override;

  void script_own_pid(uint32_t pid);
  void script_open_failure(std::optional<std::string> error);
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mu_;
  uint32_t own_pid_ = 4242;
  std::optional<std::string> open_failure_;
  std::vector<std::string> opened_;
};

class MemoryScreenText final : public ScreenText {
 public:
  explicit MemoryScreenText(MemoryClipboard& clipboard);
  Status launch_region_snip() override;
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) override;

  // What the next snip does: put this image on the clipboard (none: the user
  // cancels), or fail to launch.
  void script_snip(std::optional<RgbaImage> image);
  void script_snip_launch_failure(std::optional<std::string> error);
  void script_ocr(Result<std::string> result);
  int snips() const;

 private:
  MemoryClipboard& clipboard_;
  mutable std::mutex mu_;
  std::optional<RgbaImage> snip_image_;
  std::optional<std::string> launch_failure_;
  Result<std::string> ocr_{std::string{}};
  int snips_ = 0;
};

class MemoryCredentials final : public CredentialStore {
 public:
  Result<std::string, CredentialError> read(std::string_view entry) override;
  Result<void, CredentialError> write(std::string_view entry, std::string_view secret) override;
  Result<void, CredentialError> remove(std::string_view entry) override;

  // While set, every operation fails with this error.
  void script_failure(std::optional<CredentialError> error);
  std::map<std::string, std::string> entries() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::optional<CredentialError> failure_;
};

class MemorySystem final : public System {
 public:
  explicit MemorySystem(ManualClock& clock);
  std::vector<std::string> preferred_ui_languages() override;
  std::optional<std::string> env(std::string_view name) override;
  Status spawn_thread(std::string_view name, size_t stack_size, std::function<void()> body) override;
  Clock& clock() override;

  void script_ui_languages(std::vector<std::string> languages);
  void script_env(std::string name, std::optional<std::string> value);
  void script_spawn_failure(std::optional<std::string> error);
  // Threads are queued, not started: run them here, in start order (with
  // those they start in turn). Returns how many ran.
  size_t run_spawned();
  // Runs only the queued threads of that name; the others stay queued (the
  // never-ending watcher loops, for instance).
  size_t run_spawned(std::string_view name);
  // Names of every thread started so far.
  std::vector<std::string> spawned_names() const;
  size_t queued_threads() const;

 private:
  ManualClock& clock_;
  mutable std::mutex mu_;
  std::vector<std::string> languages_;
  std::map<std::string, std::string, std::less<>> env_;
  std::optional<std::string> spawn_failure_;
  struct Queued {
    std::string name;
    std::function<void()> body;
  };
  std::deque<Queued> queued_;
  size_t run_queued(const std::function<bool(const Queued&)>& pick);
  std::vector<std::string> names_;
};

// Everything, wired together.
struct MemoryDesktop {
  ManualClock clock;
  MemoryClipboard clipboard;
  MemoryInput input;
  MemoryScreens screens;
  MemoryWindows windows;
  MemoryProcesses processes;
  MemoryScreenText screen_text{clipboard};
  MemoryCredentials credentials;
  MemorySystem system{clock};

  Desktop desktop() {
    return Desktop{&clipboard, &input, &screens, &windows, &processes, &screen_text, &credentials, &system};
  }
};

}  // namespace sv::platform::memory
