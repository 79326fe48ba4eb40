#pragma once
// The watcher threads.

namespace sv::app {
class App;
}

namespace sv::capture {

using app::App;

// Bodies of the two watcher threads; they run until the process ends.
void clipboard_watch_loop(App& app);
void bubble_watch_loop(App& app);

}  // namespace sv::capture
