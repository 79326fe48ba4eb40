#pragma once
// The program's own clipboard changes. Every writer marks the change it is
// about to make, so that the double-copy watcher does not take it for a copy
// of the user's.

#include <chrono>

namespace sv::core {
class App;
}

namespace sv::capture {

inline constexpr std::chrono::milliseconds kPopupCopyMark{500};
inline constexpr std::chrono::milliseconds kOcrCopyMark{500};
inline constexpr std::chrono::milliseconds kSelectionCaptureMark{1500};
inline constexpr std::chrono::milliseconds kReplaceMark{1500};

// Changes seen from now until now + `margin` count as the program's own.
void mark_own_clipboard_change(core::App& app, std::chrono::milliseconds margin);
// Whether a change seen now falls within the last mark.
bool clipboard_change_is_own(core::App& app);

}  // namespace sv::capture
