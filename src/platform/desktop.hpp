#pragma once
// Desktop services the capture, popup, bubble, key store and core need:
// clipboard (and the PRIMARY selection), keyboard synthesis and key state,
// pointer and monitors, foreground window and processes, idle time, OCR, the
// region snip, the credential store, preferred UI languages, threads, the
// link opener and the environment.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "platform/geometry.hpp"
#include "platform/shell.hpp"

namespace sv::platform {

// ---- clipboard -------------------------------------------------------------

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; fails when it holds no text, is busy or unreadable.
  // The text is valid UTF-8 (sanitised where it enters) and ends before the
  // first NUL.
  virtual Result<std::string> read_text() = 0;
  // Makes `text` the clipboard's only content. Silent on failure.
  virtual void write_text(std::string_view text) = 0;
  // An image on the clipboard ("image/png", "image/bmp"), decoded.
  virtual Result<RgbaImage> read_image() = 0;
  // Grows by one at every change of the clipboard's owner or content.
  virtual uint64_t sequence() = 0;
  // Waits until the sequence differs from `seen` or `limit` passes. False
  // when the back end cannot wait for a change (the caller then looks
  // again after a pause of its own).
  virtual bool wait_for_change(uint64_t /*seen*/, std::chrono::milliseconds /*limit*/) { return false; }

  // The PRIMARY selection (the text selected right now), its owner's process
  // id when known, and a counter of its changes.
  // Reads at most `max_bytes`; a larger selection reads as none.
  virtual std::optional<std::string> read_primary(size_t max_bytes = SIZE_MAX) = 0;
  virtual std::optional<uint32_t> primary_owner_pid() = 0;
  virtual uint64_t primary_sequence() = 0;

  // Asks the desktop's clipboard manager to keep what we own on the clipboard
  // before we exit (X11 drops a selection with its owner). True when it was
  // kept; false when we own nothing, no manager runs or it did not answer
  // within `limit`, which is the longest this waits.
  virtual bool save_to_manager(std::chrono::milliseconds limit) = 0;
};

// ---- keyboard and mouse ----------------------------------------------------

enum class KeyName {
  ShiftLeft,
  ShiftRight,
  Alt,
  SuperLeft,
  SuperRight,
  Control,
  C,
  V,
  Digit1,
  Digit2,
  Escape
};

struct KeyStroke {
  KeyName key;
  bool down;  // false: release
  bool operator==(const KeyStroke&) const = default;
};

enum MouseButton : uint32_t { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

// A left or right button going down or up, as the desktop reported it.
struct ButtonEvent {
  bool pressed = false;
  uint32_t button = 0;  // a MouseButton bit
  uint32_t time = 0;    // ms on the desktop's own clock, wrapping
  // Where the pointer was then, when the desktop tells: by the time the
  // watcher looks it may be elsewhere.
  std::optional<PointerPosition> at;
  bool operator==(const ButtonEvent&) const = default;
};

class Input {
 public:
  virtual ~Input() = default;
  // Sends the strokes as one synthesized sequence; returns at once.
  virtual void send_keys(const std::vector<KeyStroke>& strokes) = 0;
  // Whether synthesized keys can reach other programs at all (false when
  // the display offers no input synthesis); the popup's replace reports it.
  virtual bool can_send_keys() { return true; }
  // Whether the key is physically down now.
  virtual bool is_key_down(KeyName key) = 0;
  // Buttons held now (MouseButton bits).
  virtual uint32_t mouse_buttons() = 0;
  virtual Result<PointerPosition> pointer_position() = 0;
  // Time since the last user input.
  virtual Result<std::chrono::milliseconds> idle_time() = 0;
  // Waits until a mouse button goes down or up (the wheel too), with
  // `keys` also a key, or `limit` passes. False when the back end cannot
  // wait for input (the caller then looks again after a pause of its own).
  virtual bool wait_for_input(std::chrono::milliseconds /*limit*/, bool /*keys*/) { return false; }
  // The left and right button events the waits saw since the last call,
  // oldest first. A press shorter than a look at mouse_buttons() shows only
  // here. Empty where the back end cannot tell.
  virtual std::vector<ButtonEvent> take_button_events() { return {}; }
};

// ---- monitors --------------------------------------------------------------

class Screens {
 public:
  virtual ~Screens() = default;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  // The monitor whose bounds contain the point; none when no monitor does.
  virtual Result<std::optional<Monitor>> monitor_at(Position p) = 0;
};

// ---- windows of other programs, processes ---------------------------------

using NativeWindowId = uint64_t;

struct TopLevelWindow {
  NativeWindowId id = 0;
  uint32_t pid = 0;  // 0 when unknown
  bool visible = false;
  std::string title;
};

class Windows {
 public:
  virtual ~Windows() = default;
  // The window in front; none when there is none.
  virtual std::optional<NativeWindowId> foreground_window() = 0;
  // Its owner's process id; 0 when it cannot be told.
  virtual uint32_t window_pid(NativeWindowId id) = 0;
  // Brings a window to the front (for pasting into it).
  virtual Status activate_window(NativeWindowId id) = 0;
  virtual std::vector<TopLevelWindow> top_level_windows() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual uint32_t own_pid() = 0;
  // The path of the process's executable as the system gives it; none when
  // the process is gone or may not be looked at.
  virtual std::optional<std::string> executable_path(uint32_t pid) = 0;
  // Opens an address with the desktop's default handler (the browser).
  virtual Status open_uri(std::string_view uri) = 0;
  // Whether the process, or one below it, holds a pseudo-terminal master:
  // a terminal emulator, where a synthesized Ctrl+C interrupts the running
  // job. Fails when that cannot be told (no such process, descriptors that
  // cannot be read).
  virtual Result<bool> holds_pseudo_terminal(uint32_t pid) = 0;
};

// ---- screen text -----------------------------------------------------------

enum class SnipState {
  Showing,    // the overlay waits for the user
  Marked,     // a region was marked; its image waits to be taken
  Cancelled,  // the user cancelled; nothing changed
};

class ScreenText {
 public:
  virtual ~ScreenText() = default;
  // Starts the region overlay, with `hint` shown on it, and returns. The
  // marked region stays here, never on the clipboard: the user's clipboard
  // keeps whatever it offered.
  virtual Status launch_region_snip(std::string_view hint) = 0;
  // Where the overlay launched last stands.
  virtual SnipState region_snip_state() = 0;
  // The image of the region marked last, taken once; fails when none was
  // marked (or it was taken already).
  virtual Result<RgbaImage> take_marked_region() = 0;
  // Recognises the text of an image; fails with the engine's message, or
  // when `limit` passes first.
  virtual Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) = 0;
};

// ---- credential store ------------------------------------------------------

struct CredentialError {
  enum class Kind {
    NoEntry,      // nothing stored under that entry
    Unavailable,  // no credential store for this user session
    Failure,      // any other failure of the store
  };
  Kind kind = Kind::Failure;
  std::string detail;  // the store's own words, never the secret
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Entries live under the service "com.sorvane.app"; `entry` names one
  // ("api-key-openai", the device token's entry).
  virtual Result<std::string, CredentialError> read(std::string_view entry) = 0;
  virtual Result<void, CredentialError> write(std::string_view entry, std::string_view secret) = 0;
  virtual Result<void, CredentialError> remove(std::string_view entry) = 0;
};

// ---- the rest --------------------------------------------------------------

class System {
 public:
  virtual ~System() = default;
  // The user's preferred interface languages, most preferred first, as the
  // environment names them ("vi_VN.UTF-8", "en-GB"); empty when none.
  virtual std::vector<std::string> preferred_ui_languages() = 0;
  // An environment variable; none when unset or not valid UTF-8.
  virtual std::optional<std::string> env(std::string_view name) = 0;
  // Starts a detached thread. Fails when it cannot be started.
  virtual Status spawn_thread(std::string_view name, size_t stack_size, std::function<void()> body) = 0;
  virtual Clock& clock() = 0;
};

// Everything above, as one bundle that main.cpp or a test builds.
struct Desktop {
  Clipboard* clipboard = nullptr;
  Input* input = nullptr;
  Screens* screens = nullptr;
  Windows* windows = nullptr;
  Processes* processes = nullptr;
  ScreenText* screen_text = nullptr;
  CredentialStore* credentials = nullptr;
  System* system = nullptr;
};

}  // namespace sv::platform
