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

struct PopupState {
  std::mutex pending_mu;
  std::optional<PopupPayload> pending;

  std::mutex source_mu;
  std::optional<uint32_t> source_pid;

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
};

}  // namespace sv::capture
