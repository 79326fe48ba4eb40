#include "capture/bubble_watcher.hpp"

#include <cmath>
#include <mutex>
#include <utility>

#include "base/log.hpp"
#include "base/text.hpp"
#include "capture/bubble_window.hpp"
#include "capture/foreground_app.hpp"
#include "capture/popup_window.hpp"
#include "capture/running_apps.hpp"
#include "capture/selection_capture.hpp"
#include "capture/thread_stack.hpp"
#include "capture/watchers.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

namespace {

// While nothing shows, the back end's wait ends only for input; this bounds
// it all the same.
constexpr std::chrono::seconds kQuietWait{60};

bool button_down(App& app) {
  return (app.desktop().input->mouse_buttons() & (platform::kLeftButton | platform::kRightButton)) != 0;
}

bool bubble_enabled(core::AppState& state) {
  std::lock_guard lock(state.bubble.settings_mu);
  return state.bubble.enabled;
}

uint32_t tick_of(Clock::Monotonic t) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

double seconds_between(Clock::Monotonic from, Clock::Monotonic to) {
  return to < from ? 0.0 : std::chrono::duration<double>(to - from).count();
}

// The program that selects takes PRIMARY when it has seen the release; with
// a short delay we may look before it did.
bool primary_changed(App& app, uint64_t primary_at_press) {
  auto* clipboard = app.desktop().clipboard;
  for (auto waited = std::chrono::milliseconds(0);; waited += kSelectionPoll) {
    if (clipboard->primary_sequence() != primary_at_press) return true;
    if (waited >= kSelectionGrace) return false;
    app.clock().sleep_for(kSelectionPoll);
  }
}

}  // namespace

void PressTracker::press(Clock::Monotonic now, platform::PointerPosition at, bool over_bubble) {
  press_ = Press{now, at, over_bubble};
}

bool PressTracker::release(Clock::Monotonic now, std::optional<platform::PointerPosition> at, bool enabled) {
  if (!press_) return false;
  const Press p = *press_;
  press_.reset();
  // A press that began before the last release (clocks of two threads)
  // counts as right after it.
  const bool quick = last_release_ && (p.at <= *last_release_ || p.at - *last_release_ <= kQuickPress);
  last_release_ = now;
  if (!at) return false;
  const double distance = std::hypot(at->x - p.pointer.x, at->y - p.pointer.y);
  return enabled && !p.over_bubble && (distance >= kDragDistance || quick);
}

double KeyboardIdle::sample(std::optional<uint32_t> last_input_tick,
                            std::optional<platform::Position> pointer, bool button_down, uint32_t now_tick) {
  if (!last_input_tick || !pointer) return kNoKeyboardInput;
  std::lock_guard lock(mu_);
  const uint32_t moved = *last_input_tick - last_input_;
  const bool new_input = moved > kTickJitter && moved < static_cast<uint32_t>(-kTickJitter);
  if (new_input && *pointer == pointer_ && !button_down) last_keyboard_ = *last_input_tick;
  last_input_ = *last_input_tick;
  pointer_ = *pointer;
  if (last_keyboard_ == 0) return kNoKeyboardInput;
  return static_cast<uint32_t>(now_tick - last_keyboard_) / 1000.0;
}

bool selection_fits(std::string_view text) {
  return !text::is_blank(text) && text::char_count(text) <= kBubbleMaxChars;
}

bool is_excluded(const std::vector<std::string>& excluded, std::string_view exe_name) {
  for (const auto& e : excluded)
    if (e == exe_name) return true;
  return false;
}

double keyboard_idle_seconds(App& app) {
  auto state = app.try_state();
  if (!state) return kNoKeyboardInput;
  auto* input = app.desktop().input;
  const auto now = app.clock().now();
  std::optional<uint32_t> last_input;
  if (auto idle = input->idle_time()) last_input = tick_of(now - *idle);
  std::optional<platform::Position> pointer;
  if (auto p = input->pointer_position())
    pointer = platform::Position{truncate_to_pixel(p->x), truncate_to_pixel(p->y)};
  return state->bubble.keyboard.sample(last_input, pointer, button_down(app), tick_of(now));
}

void BubbleWatcher::wait() {
  auto state = app_.try_state();
  const bool busy = state && (state->bubble.visible.load() || state->bubble.triggers.load() > 0);
  // A showing bubble, or one about to show, samples the keyboard at every
  // pass; otherwise only a button can matter.
  if (!app_.desktop().input->wait_for_input(busy ? kBubblePass : kQuietWait, busy))
    app_.clock().sleep_for(kBubblePass);
}

void BubbleWatcher::pass() {
  auto state = app_.try_state();
  if (!state) return;
  auto& bubble = state->bubble;
  auto* input = app_.desktop().input;
  const bool enabled = bubble_enabled(*state);
  const bool down = button_down(app_);
  if (down && !tracker_.holding()) {
    auto at = input->pointer_position();
    if (!at) return;  // tried again at the next pass while the button stays down
    const bool over = cursor_over_bubble(app_);
    if (!over && bubble.visible.load()) hide_bubble(app_);
    primary_at_press_ = app_.desktop().clipboard->primary_sequence();
    tracker_.press(app_.clock().now(), *at, over);
  } else if (!down && tracker_.holding()) {
    const auto now = app_.clock().now();
    std::optional<platform::PointerPosition> at;
    if (auto p = input->pointer_position()) at = *p;
    if (tracker_.release(now, at, enabled)) {
      std::chrono::milliseconds delay{0};
      {
        std::lock_guard lock(bubble.settings_mu);
        delay = bubble.delay;
      }
      const uint64_t primary = primary_at_press_;
      bubble.triggers.fetch_add(1);
      auto started = app_.desktop().system->spawn_thread("bubble-trigger", kThreadStack,
                                                         [app = &app_, state, delay, now, primary] {
                                                           bubble_trigger(*app, delay, now, primary);
                                                           state->bubble.triggers.fetch_sub(1);
                                                         });
      if (!started) {
        bubble.triggers.fetch_sub(1);
        log::line("Không tạo được luồng bubble: " + started.error());
      }
    }
  }
  if (bubble.visible.load() && keyboard_idle_seconds(app_) < kTypingIdle) hide_bubble(app_);
}

void bubble_watch_loop(App& app) {
  BubbleWatcher watcher(app);
  for (;;) {
    watcher.wait();
    watcher.pass();
  }
}

void bubble_trigger(App& app, std::chrono::milliseconds delay, Clock::Monotonic released,
                    uint64_t primary_at_press) {
  app.clock().sleep_for(delay);
  auto state = app.try_state();
  if (!state || button_down(app)) return;
  // A key after the release: the user went on typing.
  if (seconds_between(released, app.clock().now()) > keyboard_idle_seconds(app)) return;
  auto pid = foreground_process_id(app);
  if (!pid) return;
  auto* processes = app.desktop().processes;
  auto exe = process_exe_name(*processes, *pid);
  if (*pid == processes->own_pid()) return;
  if (state->popup.visible.load() && !cursor_outside_popup(app)) return;
  if (exe) {
    std::vector<std::string> excluded;
    {
      std::lock_guard lock(state->bubble.settings_mu);
      excluded = state->bubble.excluded;
    }
    if (is_excluded(excluded, *exe)) return;
  }
  // A click that selects nothing leaves PRIMARY as it was: an older
  // selection is never offered again.
  auto* clipboard = app.desktop().clipboard;
  if (!primary_changed(app, primary_at_press)) return;
  auto text = clipboard->read_primary(kBubbleReadBytes);
  if (!text || !selection_fits(*text)) return;
  {
    std::lock_guard lock(state->bubble.pending_mu);
    state->bubble.text = std::move(*text);
    state->bubble.source_pid = *pid;
  }
  show_bubble(app);
}

}  // namespace sv::capture
