#pragma once
// The preference commands and what a preferences record does to the running
// program: the main window's theme, the double-copy switch, the bubble.

#include "capture/popup_state.hpp"
#include "core/prefs.hpp"

namespace sv::core {
class App;
class CommandTable;
}  // namespace sv::core

namespace sv::app {

// Themes the window "main" only; nothing when it does not exist.
void apply_theme(core::App& app, core::Theme theme);

// The bubble's settings taken from a preferences record.
void apply_bubble_settings(capture::BubbleState& bubble, const core::Prefs& prefs);

// get_prefs, set_prefs.
void register_prefs_commands(core::CommandTable& table);

}  // namespace sv::app
