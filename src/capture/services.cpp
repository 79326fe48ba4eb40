/*
 * Connects the tray and the application core to captures, windows and watcher loops. Captures are
 * started on spawned threads, while the clipboard popup is prepared on the caller's thread.
 * show_popup records the source process and the payload in the shared popup state and then
 * announces them to the page by an event; dismiss_popup undoes the visible side. Flags in the app
 * state keep a second screen capture from starting and a hidden bubble from being hidden again.
 */
#include "capture/services.hpp"

#include <chrono>
#include <memory>

#include "app/app.hpp"
#include "app/app_state.hpp"
#include "app/event_handlers.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "updater/update_service.hpp"

namespace sv::capture {

namespace {

constexpr size_t kCaptureStack = size_t{2} << 20;

// Clears a flag when the scope ends, also through an exception.
class FlagReset {
 public:
  explicit FlagReset(std::atomic<bool>& flag) : flag_(flag) {}
  ~FlagReset() { flag_.store(false); }
  // A copy would clear the flag a second time, perhaps after a new capture has set it.
  FlagReset(const FlagReset&) = delete;
  FlagReset& operator=(const FlagReset&) = delete;

 private:
  // Only a reference, so the flag's owner must outlive the guard.
  std::atomic<bool>& flag_;
};

void capture_selection(App&) {}
void capture_screen(App&) {}
void clipboard_watch_step(App&) {}
void bubble_watch_step(App&) {}

}  // namespace

void start_selection_translation(App& app) {
  auto started = app.desktop().system->spawn_thread("selection-capture", kCaptureStack,
                                                    [&app] { capture_selection(app); });
  if (!started) log::line("Không tạo được luồng chụp văn bản: " + started.error());
}

void start_screen_translation(App& app) {
  auto state = app.try_state();
  if (!state) return;
  // Reads and sets in one step: of two calls at the same moment only one sees false and goes on.
  if (state->screen_capture_running.exchange(true)) return;
  // Comes after the flag is won, so a refused call leaves the popup alone, and before the thread
  // starts.
  if (state->popup.visible.load()) dismiss_popup(app);
  auto started = app.desktop().system->spawn_thread("screen-capture", kCaptureStack, [&app, state] {
    FlagReset reset(state->screen_capture_running);
    capture_screen(app);
  });
  if (!started) {
    // Otherwise every later screen capture would be refused for the rest of the run.
    state->screen_capture_running.store(false);
    log::line("Không tạo được luồng chụp màn hình: " + started.error());
  }
}

// The steps don't depend on each other: without a window or state, Escape is still released and
// the event still sent.
void dismiss_popup(App& app) {
  if (auto w = app.shell().window("popup")) (void)w->hide();
  if (auto state = app.try_state()) state->popup.visible.exchange(false);
  set_escape_shortcut(app, false);
  (void)app.shell().emit_to("popup", "popup-hidden", "null");
}

void set_escape_shortcut(App& app, bool on) {
  auto* shortcuts = app.shortcuts();
  if (!shortcuts) return;
  // Asking first makes repeated calls harmless: switching on twice registers once, and switching
  // off when nothing is registered does nothing.
  const bool registered = shortcuts->is_registered(app::kEscapeShortcut);
  if (on && !registered) {
    (void)shortcuts->register_shortcut(app::kEscapeShortcut);
  } else if (!on && registered) {
    (void)shortcuts->unregister_shortcut(app::kEscapeShortcut);
  }
}

// Shown and unminimised before the focus call, since a hidden window can't take the focus.
void show_main_window(App& app) {
  auto w = app.shell().window("main");
  if (!w) return;
  (void)w->show();
  (void)w->unminimize();
  (void)w->set_focus();
}

Status emit_open_translation(App& app, std::string_view text) {
  // Goes through Json so that quotes and line breaks arrive escaped, as one JSON string.
  return app.shell().emit_to("main", "open-translation", dump_compact(Json(std::string(text))));
}

// The state is written before the event goes out, so a page that reacts to "popup-show" finds the
// new payload stored. The two locks are taken one after the other, never nested, and each show
// starts unpinned.
void show_popup(App& app, const PopupPayload& payload, std::optional<uint32_t> source_pid) {
  auto state = app.try_state();
  if (!state) return;
  {
    std::lock_guard lock(state->popup.source_mu);
    state->popup.source_pid = source_pid;
  }
  state->popup.pinned.store(false);
  {
    std::lock_guard lock(state->popup.pending_mu);
    state->popup.pending = payload;
  }
  (void)app.shell().emit_to("popup", "popup-show", dump_compact(popup_payload_json(payload)));
}

std::optional<uint32_t> foreground_process_id(App& app) {
  auto* windows = app.desktop().windows;
  auto fg = windows->foreground_window();
  if (!fg) return std::nullopt;
  // A window whose process is unknown reports 0, which becomes none here.
  uint32_t pid = windows->window_pid(*fg);
  if (pid == 0) return std::nullopt;
  return pid;
}

void show_clipboard_popup(App& app) {
  PopupPayload payload;
  payload.origin = PopupOrigin::Clipboard;
  auto text = app.desktop().clipboard->read_text();
  // An unreadable clipboard and one holding only blanks end in the same error code.
  if (text && !text::is_blank(*text)) {
    payload.text = std::move(*text);
  } else {
    payload.error = "empty_clipboard";
  }
  auto pid = foreground_process_id(app);
  // Our own window in front is no source program, so the popup then records none.
  if (pid && *pid == app.desktop().processes->own_pid()) pid.reset();
  show_popup(app, payload, pid);
}

void hide_bubble(App& app) {
  auto state = app.try_state();
  // Only the call that turns the flag from true to false hides the window; later ones return here.
  if (!state || !state->bubble.visible.exchange(false)) return;
  if (auto w = app.shell().window("bubble")) (void)w->hide();
}

void clipboard_watch_loop(App& app) {
  for (;;) {
    clipboard_watch_step(app);
    // The pause follows the step, so a round takes 30 ms plus the step's own time.
    app.clock().sleep_for(std::chrono::milliseconds(30));
  }
}

void bubble_watch_loop(App& app) {
  for (;;) {
    bubble_watch_step(app);
    app.clock().sleep_for(std::chrono::milliseconds(25));
  }
}

// Runs on the caller's thread; the two capture starters return at once. An id not listed here does
// nothing.
void on_tray_menu_event(App& app, const std::string& item_id) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "settings") {
    // The window is brought up first, then told to open its settings.
    show_main_window(app);
    (void)app.shell().emit_to("main", "open-settings", "null");
  } else if (item_id == "translate-selection") {
    start_selection_translation(app);
  } else if (item_id == "translate-screen") {
    start_screen_translation(app);
  } else if (item_id == "translate-clipboard") {
    show_clipboard_popup(app);
  } else if (item_id == "install-update") {
    auto installed = updater::install_pending_update(app);
    if (!installed) log::line("Cài bản cập nhật lỗi: " + installed.error());
  } else if (item_id == "quit") {
    app.shell().loop().quit(0);
  }
}

void on_tray_icon_event(App& app, platform::TrayIconEventKind kind) {
  // The indicator on Linux reports no left click; its middle click stands in.
  if (kind == platform::TrayIconEventKind::LeftClickReleased ||
      kind == platform::TrayIconEventKind::MiddleClick) {
    show_main_window(app);
  }
}

}  // namespace sv::capture
