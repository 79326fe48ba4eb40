#pragma once
// The commands the popup view drives the popup with, and the replace step
// that pastes a result over the selection it came from.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace sv::core {
class App;
class CommandTable;
}  // namespace sv::core

namespace sv::capture {

struct ReplaceTimes {
  // After the source window was brought forward, so that it has the focus.
  std::chrono::milliseconds refocus{220};
  // After the paste keys, so that the target has read the clipboard.
  std::chrono::milliseconds paste{350};
};
inline constexpr ReplaceTimes kReplaceTimes{};

// popup_take_pending, popup_present, popup_hide, popup_set_pinned,
// popup_copy, popup_replace, popup_expand.
void register_popup_commands(core::CommandTable& table);

// Brings the source window forward (when known), pastes `text` with Ctrl+V
// and puts the clipboard's text back. Fails with "no_permission" when keys
// cannot be synthesized.
Status replace_selection(core::App& app, std::string_view text, std::optional<uint32_t> source_pid);

}  // namespace sv::capture
