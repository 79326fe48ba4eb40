#pragma once
// The clipboard capture.

namespace sv::core {
class App;
}

namespace sv::capture {

// Shows the clipboard's text in the popup, or "empty_clipboard"; runs on the
// calling thread.
void capture_clipboard(core::App& app);

}  // namespace sv::capture
