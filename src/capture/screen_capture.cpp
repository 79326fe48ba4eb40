#include "capture/screen_capture.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "base/log.hpp"
#include "base/text.hpp"
#include "capture/clipboard_access.hpp"
#include "capture/popup_window.hpp"
#include "capture/thread_stack.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

namespace {

// Clears a flag when the scope ends, also through an exception.
class FlagReset {
 public:
  explicit FlagReset(std::atomic<bool>& flag) : flag_(flag) {}
  ~FlagReset() { flag_.store(false); }
  FlagReset(const FlagReset&) = delete;
  FlagReset& operator=(const FlagReset&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Waits as long as the overlay shows: it ends by itself, with a region or a
// cancel, so a region marked after any time still gives a result and a
// cancel ends the capture at once. Whatever the user copies meanwhile is
// theirs and stays on the clipboard.
platform::SnipState wait_for_snip(App& app) {
  auto& screen_text = *app.desktop().screen_text;
  for (;;) {
    const auto state = screen_text.region_snip_state();
    if (state != platform::SnipState::Showing) return state;
    app.clock().sleep_for(kScreenTimes.snip_poll);
  }
}

// The overlay's hint, in the interface locale.
std::string_view snip_hint(core::AppState& state) {
  return state.locale_copy() == "vi" ? "Kéo chuột để chọn vùng · Esc để huỷ"
                                     : "Drag to mark a region · Esc to cancel";
}

bool ocr_copy_wanted(core::AppState& state) {
  std::lock_guard lock(state.settings_mu);
  return !state.settings.prefs || state.settings.prefs->ocr_copy;
}

// The recognised text or a failure code.
struct Recognised {
  std::optional<std::string> text;
  std::optional<std::string> error;
};

Recognised failure(const char* code) { return {std::nullopt, code}; }

// None when the user cancelled.
std::optional<Recognised> recognise_marked_region(App& app, core::AppState& state) {
  const auto& desktop = app.desktop();
  if (!desktop.screen_text->launch_region_snip(snip_hint(state))) return failure("ocr_failed");
  if (wait_for_snip(app) == platform::SnipState::Cancelled) return std::nullopt;
  auto image = desktop.screen_text->take_marked_region();
  if (!image) return failure("ocr_failed");
  auto text = desktop.screen_text->recognize(*image, kScreenTimes.ocr_limit);
  if (!text) {
    log::line("OCR lỗi: " + text.error());
    return failure("ocr_failed");
  }
  if (text::is_blank(*text)) return failure("no_text");
  return Recognised{std::move(*text), std::nullopt};
}

}  // namespace

void capture_screen_ocr(App& app) {
  auto state = app.try_state();
  if (!state) return;
  FlagReset reset(state->screen_capture_running);
  auto outcome = recognise_marked_region(app, *state);
  if (!outcome) return;  // cancelled
  state->screen_capture_running.store(false);
  if (outcome->text && ocr_copy_wanted(*state)) {
    mark_own_clipboard_change(app, kOcrCopyMark);
    app.desktop().clipboard->write_text(*outcome->text);
  }
  PopupPayload payload;
  payload.origin = PopupOrigin::Screen;
  payload.text = std::move(outcome->text);
  payload.error = std::move(outcome->error);
  show_popup(app, payload, std::nullopt);
}

void start_screen_capture(App& app) {
  auto state = app.try_state();
  if (!state) return;
  if (state->screen_capture_running.exchange(true)) return;
  if (state->popup.visible.load()) hide_popup(app);
  auto started =
      app.desktop().system->spawn_thread("screen-capture", kThreadStack, [&app] { capture_screen_ocr(app); });
  if (!started) {
    // Otherwise every later screen capture would be refused for the rest of the run.
    state->screen_capture_running.store(false);
    log::line("Không tạo được luồng chụp màn hình: " + started.error());
  }
}

}  // namespace sv::capture
