#pragma once
// The global shortcuts and the window-event hook.

#include "platform/shell.hpp"

namespace sv::core {
class App;
}  // namespace sv::core

namespace sv::app {

inline constexpr platform::Shortcut kTranslateSelectionShortcut{platform::kShift | platform::kCtrl,
                                                                platform::Key::Digit1};
inline constexpr platform::Shortcut kTranslateScreenShortcut{platform::kShift | platform::kCtrl,
                                                             platform::Key::Digit2};

// Presses only; the modifier set and the key must match exactly.
void on_global_shortcut(core::App& app, const platform::Shortcut& shortcut, platform::ShortcutState state);

// Windows are never destroyed by a close request: they are hidden (the popup
// dismissed, so its Escape grab goes with it). The unpinned, shown popup is
// dismissed when it loses the focus.
void on_window_event(core::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace sv::app
