#pragma once
// The bubble window.

namespace sv::app {
class App;
}

namespace sv::capture {

using app::App;

// Hides the bubble when it is shown.
void hide_bubble(App& app);

}  // namespace sv::capture
