#pragma once
// The watcher threads.

namespace sv::core {
class App;
}

namespace sv::capture {

// Bodies of the two watcher threads; they run until the process ends.
void clipboard_watch_loop(core::App& app);
void bubble_watch_loop(core::App& app);

}  // namespace sv::capture
