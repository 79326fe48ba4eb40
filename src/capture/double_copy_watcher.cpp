#include "capture/double_copy_watcher.hpp"

#include <utility>

#include "base/text.hpp"
#include "capture/clipboard_access.hpp"
#include "capture/foreground_app.hpp"
#include "capture/popup_window.hpp"
#include "capture/watchers.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

namespace {

// The back end's wait may end early; a quiet clipboard costs one wake-up
// per this long at most.
constexpr std::chrono::seconds kQuietWait{60};

}  // namespace

std::optional<std::string> DoubleCopy::on_change(Clock::Monotonic at, std::optional<std::string> text) {
  if (!first_) {
    first_ = Copy{std::move(text), at};
    return std::nullopt;
  }
  const auto d = at - first_->at;
  if (text && first_->text && d >= kDoubleCopyShortest && d < kDoubleCopyLongest && *text == *first_->text) {
    first_.reset();
    return text;
  }
  // A change right after the held one is part of the same copy.
  if (d < kDoubleCopyShortest) return std::nullopt;
  first_ = Copy{std::move(text), at};
  return std::nullopt;
}

ClipboardWatcher::ClipboardWatcher(App& app) : app_(app), seen_(app.desktop().clipboard->sequence()) {}

void ClipboardWatcher::wait() {
  auto* clipboard = app_.desktop().clipboard;
  if (!clipboard->wait_for_change(seen_, kQuietWait)) app_.clock().sleep_for(kClipboardPass);
}

void ClipboardWatcher::pass() {
  auto* clipboard = app_.desktop().clipboard;
  const uint64_t now = clipboard->sequence();
  if (now == seen_) return;
  seen_ = now;
  auto state = app_.try_state();
  if (!state || !state->double_copy_enabled->load() || clipboard_change_is_own(app_)) {
    rule_.forget();
    return;
  }
  const auto at = app_.clock().now();
  std::optional<std::string> text;
  if (auto read = clipboard->read_text(); read && !text::is_blank(*read)) text = std::move(*read);
  auto fire = rule_.on_change(at, std::move(text));
  if (!fire) return;
  show_popup(app_, PopupPayload{PopupOrigin::Clipboard, std::move(*fire), std::nullopt},
             source_process(app_));
}

void clipboard_watch_loop(App& app) {
  ClipboardWatcher watcher(app);
  for (;;) {
    watcher.wait();
    watcher.pass();
  }
}

}  // namespace sv::capture
