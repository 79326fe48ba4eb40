#pragma once
// The main window: showing it and handing it a text to translate.

#include <string_view>

#include "base/result.hpp"

namespace sv::core {

class App;

// Shows, unminimizes and focuses the main window; nothing when it is missing.
void show_main_window(App& app);
// Emits "open-translation" with `text` to the main window.
Status emit_open_translation(App& app, std::string_view text);

}  // namespace sv::core
