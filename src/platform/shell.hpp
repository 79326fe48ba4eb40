#pragma once
// The application shell: event loop, windows by label, events to pages, the
// command bridge, tray icon, global shortcuts, deep links, start at sign-in
// and the data directory. Back ends: platform/linux (GTK3, WebKitGTK 4.1,
// AppIndicator, X11) and platform/memory (tests).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/bridge.hpp"
#include "platform/geometry.hpp"

namespace sv::config {
struct Context;
}

namespace sv::platform {

// ---- event loop -----------------------------------------------------------

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual bool is_loop_thread() const = 0;
  // Runs `fn` later on the loop thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs `fn` on the loop thread and waits for it; runs it at once when
  // already there. Never call it while holding a lock of the application
  // state.
  virtual void invoke_sync(const std::function<void()>& fn) = 0;
  // Ends the loop; run() then returns `exit_code`.
  virtual void quit(int exit_code) = 0;
};

// ---- windows --------------------------------------------------------------

enum class Theme { System, Light, Dark };

// A window of the application, found by label ("main", "popup", "bubble").
// Every operation may be called from any thread; it is carried out on the
// loop thread. Failures are values; most callers ignore them.
// A rectangle with round corners, in a window's logical pixels.
struct RoundedArea {
  double x = 0, y = 0, width = 0, height = 0, radius = 0;
  bool operator==(const RoundedArea&) const = default;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_visible() = 0;

  virtual Result<Position> outer_position() = 0;      // physical
  virtual Result<Size> outer_size() = 0;              // physical
  virtual Status set_outer_position(Position p) = 0;  // physical
  virtual Status set_logical_size(double width, double height) = 0;
  // Where the page draws on a see-through window: clicks elsewhere go to
  // the window below. Where the screen cannot see through, the page fills
  // the window and the whole of it takes clicks. None: the whole window.
  virtual Status set_input_area(std::optional<RoundedArea> area) = 0;
  virtual Result<double> scale_factor() = 0;
  // The monitor the window is on (the nearest one); none when unknown.
  virtual Result<std::optional<Monitor>> current_monitor() = 0;

  // System clears a fixed theme so the window follows the desktop.
  virtual Status set_theme(Theme theme) = 0;

  // Delivers an event with a JSON payload to this window's page.
  virtual Status emit(std::string_view event, std::string_view payload_json) = 0;
};

enum class WindowEventKind { CloseRequested, FocusGained, FocusLost, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // Set by the hook on CloseRequested to keep the window.
  bool prevent_close = false;
};

// Called on the loop thread for every event of every window.
using WindowEventHook = std::function<void(Window& window, WindowEvent& event)>;

// ---- tray -----------------------------------------------------------------

struct MenuEntry {
  enum class Kind { Item, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string label;
  std::string accelerator;  // shell accelerator syntax ("Shift+CmdOrCtrl+1"), may be empty
  bool enabled = true;

  static MenuEntry separator() { return MenuEntry{Kind::Separator, {}, {}, {}, true}; }
  static MenuEntry item(std::string id, std::string label, std::string accelerator = {}) {
    return MenuEntry{Kind::Item, std::move(id), std::move(label), std::move(accelerator), true};
  }
  bool operator==(const MenuEntry&) const = default;
};
using Menu = std::vector<MenuEntry>;

enum class TrayIconEventKind { LeftClickReleased, MiddleClick, Other };

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4, row-major RGBA
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::optional<RgbaImage> icon;
  Menu menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(TrayIconEventKind)> on_icon;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  // Replaces the menu; on failure the old menu stays.
  virtual Status set_menu(const Menu& menu) = 0;
};

// ---- global shortcuts -----------------------------------------------------

enum Modifier : uint32_t { kShift = 1, kCtrl = 2, kAlt = 4, kSuper = 8 };

// Keys the program binds. Digits are those of the main keyboard row.
enum class Key { Digit1, Digit2, Escape };

struct Shortcut {
  uint32_t modifiers = 0;
  Key key = Key::Escape;
  bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Fails with a text when the combination cannot be had (another program
  // owns it, for instance).
  virtual Status register_shortcut(const Shortcut& s) = 0;
  virtual Status unregister_shortcut(const Shortcut& s) = 0;
  virtual bool is_registered(const Shortcut& s) const = 0;
};

// ---- deep links, autostart ------------------------------------------------

class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  // The URLs this launch was started with; none or an error when there are
  // none to report.
  virtual Result<std::vector<std::string>> current_urls() = 0;
  // Called on the loop thread with the payload of "deep-link://new-url" (a
  // JSON array of URL strings, as text) when a later launch hands its links
  // over.
  virtual void listen(std::function<void(const std::string& payload)> listener) = 0;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

// ---- the shell ------------------------------------------------------------

struct ShellCallbacks {
  // Runs once on the loop thread before events are delivered. An error ends
  // start-up.
  std::function<Status()> setup;
  WindowEventHook window_event;
  CommandHandler command;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Builds the application from the built-in configuration: creates the
  // windows (hidden), the bridge, the plug-ins, then calls `setup`.
  virtual Status build(const config::Context& context, ShellCallbacks callbacks) = 0;
  // Runs the event loop on the calling thread; returns the exit code.
  virtual int run() = 0;

  virtual EventLoop& loop() = 0;

  // Null when no window has that label.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  // Emits to every window (each page filters by its own listeners).
  virtual Status emit_all(std::string_view event, std::string_view payload_json) = 0;
  // Emits to the window with that label; fails when there is none.
  virtual Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) = 0;

  virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconSpec spec) = 0;
  // Null when there is no tray icon with that id.
  virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) = 0;

  // Adds the global-shortcut facility with its handler (called on the loop
  // thread for presses and releases). Fails when it cannot be added.
  virtual Result<GlobalShortcuts*> add_global_shortcuts(ShortcutHandler handler) = 0;

  virtual DeepLinks& deep_links() = 0;
  virtual Autostart& autostart() = 0;

  // The application's per-user data directory (not created here).
  virtual Result<std::filesystem::path> app_data_dir() = 0;

  // Ends this instance and starts `executable` in its place, with this
  // launch's arguments less its deep links: the global shortcuts, the tray
  // icons and the single-instance listener are released first. Call it on
  // the loop thread. Returns only when `executable` could not be started.
  virtual Status restart(const std::filesystem::path& executable) = 0;
};

}  // namespace sv::platform
