#pragma once
// The clipboard capture.

namespace sv::app {
class App;
}

namespace sv::capture {

using app::App;

// Shows the clipboard's text in the popup, or "empty_clipboard"; runs on the
// calling thread.
void capture_clipboard(App& app);

}  // namespace sv::capture
