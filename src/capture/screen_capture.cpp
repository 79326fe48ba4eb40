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

// Waits for the marked region to change the clipboard; false at the deadline.
bool wait_for_snip(App& app, uint64_t start) {
  auto& clock = app.clock();
  const auto deadline = clock.now() + kScreenTimes.snip_deadline;
  for (;;) {
    if (clock.now() >= deadline) return false;
    clock.sleep_for(kScreenTimes.snip_poll);
    if (app.desktop().clipboard->sequence() != start) return true;
  }
}

bool ocr_copy_wanted(app::AppState& state) {
  std::lock_guard lock(state.settings_mu);
  return !state.settings.prefs || state.settings.prefs->ocr_copy;
}

// The recognised text or a failure code.
struct Recognised {
  std::optional<std::string> text;
  std::optional<std::string> error;
};

Recognised failure(const char* code) { return {std::nullopt, code}; }

// None when no region was marked in time.
std::optional<Recognised> recognise_marked_region(App& app) {
  const auto& desktop = app.desktop();
  const uint64_t start = desktop.clipboard->sequence();
  if (!desktop.screen_text->launch_region_snip()) return failure("ocr_failed");
  if (!wait_for_snip(app, start)) return std::nullopt;
  app.clock().sleep_for(kScreenTimes.snip_settle);
  auto image = desktop.clipboard->read_image();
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
  auto outcome = recognise_marked_region(app);
  if (!outcome) return;  // cancelled, or never marked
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
