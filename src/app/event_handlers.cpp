/*
 * Turns the shell's shortcut and window events into capture and popup actions. Shortcuts start a
 * capture or dismiss the popup; a close request or a lost focus may end in the same dismissal.
 * Neither handler keeps state of its own: the popup's flags are read from the application state,
 * which may still be absent.
 */
#include "app/event_handlers.hpp"

#include "capture/popup_window.hpp"
#include "capture/screen_capture.hpp"
#include "capture/selection_capture.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::app {

using core::App;

void on_global_shortcut(App& app, const platform::Shortcut& shortcut, platform::ShortcutState state) {
  // Without this check the release of the same keys would act a second time.
  if (state != platform::ShortcutState::Pressed) return;
  if (shortcut == kTranslateSelectionShortcut) {
    capture::start_selection_capture(app);
  } else if (shortcut == kTranslateScreenShortcut) {
    capture::start_screen_capture(app);
  } else if (shortcut == capture::kEscapeShortcut) {
    capture::hide_popup(app);
  }
}

void on_window_event(App& app, platform::Window& window, platform::WindowEvent& event) {
  const bool is_popup = window.label() == "popup";
  switch (event.kind) {
    case platform::WindowEventKind::CloseRequested:
      event.prevent_close = true;
      // A plain hide would leave the popup marked shown and Escape grabbed
      // from every other program.
      if (is_popup && app.try_state()) {
        capture::hide_popup(app);
      } else {
        (void)window.hide();
      }
      break;
    case platform::WindowEventKind::FocusLost:
      if (is_popup) {
        auto state = app.try_state();
        // A popup already hidden or pinned stays as it is.
        if (state && state->popup.visible.load() && !state->popup.pinned.load()) capture::hide_popup(app);
      }
      break;
    case platform::WindowEventKind::FocusGained:
    case platform::WindowEventKind::Other:
      break;
  }
}

}  // namespace sv::app
