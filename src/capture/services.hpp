#pragma once
// What the application core uses of the text capture and the result
// windows: starting captures, the popup and main-window operations, the
// watcher threads' bodies and the tray handlers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "capture/popup_state.hpp"
#include "platform/shell.hpp"

namespace sv::app {
class App;
}

namespace sv::capture {

using app::App;

// The stack of every capture and popup thread.
inline constexpr size_t kThreadStack = size_t{2} << 20;

// Start a capture on a thread of its own and return at once.
void start_selection_translation(App& app);
void start_screen_translation(App& app);

void dismiss_popup(App& app);
void set_escape_shortcut(App& app, bool on);
void show_main_window(App& app);
Status emit_open_translation(App& app, std::string_view text);
void show_popup(App& app, const PopupPayload& payload, std::optional<uint32_t> source_pid);
// The foreground window's process id (recorded for the popup's replace).
std::optional<uint32_t> foreground_process_id(App& app);
// The clipboard capture: the clipboard's text, or "empty_clipboard".
void show_clipboard_popup(App& app);
void hide_bubble(App& app);

// Bodies of the two watcher threads; they run until the process ends.
void clipboard_watch_loop(App& app);
void bubble_watch_loop(App& app);

// The tray's handlers.
void on_tray_menu_event(App& app, const std::string& item_id);
void on_tray_icon_event(App& app, platform::TrayIconEventKind kind);

}  // namespace sv::capture
