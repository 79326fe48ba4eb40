#pragma once
// The selection capture: the text selected in the program in front, from
// the PRIMARY selection when that program owns it, else by a simulated copy
// that puts the user's clipboard text back afterwards.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace sv::core {
class App;
}

namespace sv::capture {

struct SelectionTimes {
  // The shortcut's keys are waited for at most this long before the copy.
  std::chrono::milliseconds keys_up_limit{2000};
  std::chrono::milliseconds keys_up_poll{10};
  // After the copy keys: the deadline for the clipboard to change, the
  // interval of the looks at its sequence and the pause before the read.
  std::chrono::milliseconds copy_deadline{450};
  std::chrono::milliseconds copy_poll{15};
  std::chrono::milliseconds copy_settle{30};
};
inline constexpr SelectionTimes kSelectionTimes{};

// Starts capture_selection on a thread of its own and returns at once.
void start_selection_capture(core::App& app);

// The capture thread's body: ends in one show_popup with origin "selection"
// and the text or "no_selection".
void capture_selection(core::App& app);

// The PRIMARY selection when its owner is the foreground process and it is
// not blank; none otherwise (a stale selection of another program is never
// taken).
std::optional<std::string> read_focused_selection(core::App& app, std::optional<uint32_t> foreground_pid);

// Ctrl+`key` as one sequence, preceded by a release of each Shift, Alt and
// Super key that is down now.
std::vector<platform::KeyStroke> copy_chord(platform::Input& input, platform::KeyName key);
void send_copy_keys(core::App& app, platform::KeyName key);

}  // namespace sv::capture
