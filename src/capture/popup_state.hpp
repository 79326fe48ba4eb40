#pragma once
// The popup's and the bubble's parts of the application state.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "capture/keyboard_idle.hpp"

namespace sv::capture {

enum class PopupOrigin { Selection, Clipboard, Screen };
std::string_view popup_origin_word(PopupOrigin o);  // "selection", "clipboard", "screen"

// What a capture hands to the popup: a text or a failure code.
struct PopupPayload {
  PopupOrigin origin = PopupOrigin::Selection;
  std::optional<std::string> text;   // exactly as captured
  std::optional<std::string> error;  // "no_selection", "empty_clipboard", "no_text", "ocr_failed"
  bool operator==(const PopupPayload&) const = default;
};

// {"origin", "text", "error"}, compact, in that order.
Json popup_payload_json(const PopupPayload& p);

// What the popup shows next and the program its text came from, stored
// together: two captures at once never pair one's text with the other's
// program, which a replace would paste into.
struct PopupContent {
  std::optional<PopupPayload> pending;  // until the view takes it or it is presented
  std::optional<uint32_t> source_pid;   // until the next show
};

struct PopupState {
  // Also held while show_popup announces the content, so the view is told
  // of the contents in the order they were stored.
  std::mutex content_mu;
  PopupContent content;

  std::atomic<bool> pinned{false};
  std::atomic<bool> visible{false};   // the popup shown flag
  std::atomic<bool> watching{false};  // the outside-click watch runs
};

struct BubbleState {
  // The bubble settings (written by setup and set_prefs).
  std::mutex settings_mu;
  bool enabled = true;
  std::chrono::milliseconds delay{150};
  bool icon = false;
  std::vector<std::string> excluded;

  std::atomic<uint64_t> generation{0};

  // The selection the bubble offers.
  std::mutex pending_mu;
  std::optional<std::string> text;
  std::optional<uint32_t> source_pid;

  std::atomic<bool> visible{false};  // the bubble shown mark
  // Trigger threads that have not ended yet: until they do, the watcher
  // looks at the keyboard as if the bubble showed.
  std::atomic<int> triggers{0};

  // What keyboard_idle_seconds learned so far (it has a lock of its own).
  KeyboardIdle keyboard;
};

// The window last found in front and its owner, for the popup's replace.
struct ForegroundWindow {
  uint32_t pid = 0;  // 0 when the owner could not be told
  uint64_t window = 0;
  bool operator==(const ForegroundWindow&) const = default;
};

// What the captures share across their threads.
struct CaptureState {
  // Clipboard changes before this moment (milliseconds on the monotonic
  // clock) are the program's own; 0: none marked.
  std::atomic<int64_t> clipboard_ignore_until{0};

  // Held around every save, write, keys, read and restore sequence on the
  // clipboard, so that two of them cannot restore each other's text. Never
  // taken on the loop thread or together with another lock.
  std::mutex clipboard_transaction;

  std::mutex foreground_mu;
  std::optional<ForegroundWindow> last_foreground_window;
};

}  // namespace sv::capture
