#include "capture/bubble_watcher.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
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

double keyboard_idle_seconds(App& app, bool buttons_moved) {
  auto state = app.try_state();
  if (!state) return kNoKeyboardInput;
  auto* input = app.desktop().input;
  const auto now = app.clock().now();
  std::optional<uint32_t> last_input;
  if (auto idle = input->idle_time()) last_input = tick_of(now - *idle);
  std::optional<platform::Position> pointer;
  if (auto p = input->pointer_position())
    pointer = platform::Position{truncate_to_pixel(p->x), truncate_to_pixel(p->y)};
  return state->bubble.keyboard.sample(last_input, pointer, buttons_moved || button_down(app), tick_of(now));
}

void BubbleWatcher::wait() {
  auto state = app_.try_state();
  const bool busy = state && (state->bubble.visible.load() || state->bubble.triggers.load() > 0);
  // A showing bubble, or one about to show, samples the keyboard at every
  // pass; otherwise only a button can matter.
  if (!app_.desktop().input->wait_for_input(busy ? kBubblePass : kQuietWait, busy))
    app_.clock().sleep_for(kBubblePass);
}

namespace {

// Counts a trigger thread from before it starts until its body is gone,
// however it ends: a count left raised keeps the watcher waking every pass.
class TriggerCount {
 public:
  explicit TriggerCount(std::shared_ptr<core::AppState> state) : state_(std::move(state)) {
    state_->bubble.triggers.fetch_add(1);
  }
  ~TriggerCount() { state_->bubble.triggers.fetch_sub(1); }
  TriggerCount(const TriggerCount&) = delete;
  TriggerCount& operator=(const TriggerCount&) = delete;

 private:
  std::shared_ptr<core::AppState> state_;
};

// Events older than this next to the newest are from before a long wait.
constexpr std::chrono::milliseconds kEventSpan{10000};

// Where a button event happened: where the desktop saw it, else where the
// pointer is now (none when unreadable). A drag may be over before we look.
std::optional<platform::PointerPosition> pointer_at(App& app,
                                                    std::optional<platform::PointerPosition> where) {
  if (where) return where;
  if (auto p = app.desktop().input->pointer_position()) return *p;
  return std::nullopt;
}

}  // namespace

BubbleWatcher::BubbleWatcher(App& app)
    : app_(app), primary_before_(app.desktop().clipboard->primary_sequence()) {}

void BubbleWatcher::press(Clock::Monotonic at, std::optional<platform::PointerPosition> where) {
  auto state = app_.try_state();
  auto pointer = pointer_at(app_, where);
  if (!state || !pointer) return;  // tried again at the next pass while the button stays down
  const bool over = cursor_over_bubble(app_);
  if (!over && state->bubble.visible.load()) hide_bubble(app_);
  primary_at_press_ = primary_before_;
  tracker_.press(at, *pointer, over);
  presses_->fetch_add(1);
}

void BubbleWatcher::release(Clock::Monotonic at, bool enabled,
                            std::optional<platform::PointerPosition> where) {
  auto state = app_.try_state();
  if (!state) return;
  auto& bubble = state->bubble;
  const auto pointer = pointer_at(app_, where);
  if (!tracker_.release(at, pointer, enabled)) return;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(bubble.settings_mu);
    delay = bubble.delay;
  }
  // The keyboard record learns the release before the trigger looks, so
  // the release is never taken for a key.
  (void)keyboard_idle_seconds(app_, true);
  const uint64_t primary = primary_at_press_;
  auto count = std::make_shared<TriggerCount>(state);
  std::shared_ptr<const PressCount> presses = presses_;
  auto started = app_.desktop().system->spawn_thread(
      "bubble-trigger", kThreadStack,
      [app = &app_, count, delay, at, primary, presses, seen = presses_->load()] {
        bubble_trigger(*app, delay, at, primary, presses, seen);
      });
  if (!started) log::line("Không tạo được luồng bubble: " + started.error());
}

void BubbleWatcher::pass() {
  auto state = app_.try_state();
  if (!state) return;
  auto& bubble = state->bubble;
  auto* input = app_.desktop().input;
  const bool enabled = bubble_enabled(*state);
  const auto now = app_.clock().now();
  bool moved = false;
  // A tap shorter than a pass shows only in the events. Their clock is
  // the desktop's: the newest came just now.
  const auto events = input->take_button_events();
  for (const auto& e : events) {
    const auto before = std::min(std::chrono::milliseconds(events.back().time - e.time), kEventSpan);
    const bool held = buttons_ != 0;
    if (e.pressed)
      buttons_ |= e.button;
    else
      buttons_ &= ~e.button;
    if (!held && buttons_ != 0 && !tracker_.holding())
      press(now - before, e.at);
    else if (held && buttons_ == 0 && tracker_.holding())
      release(now - before, enabled, e.at);
    moved = true;
  }
  const uint32_t polled = input->mouse_buttons() & (platform::kLeftButton | platform::kRightButton);
  if (polled != 0 && !tracker_.holding()) {
    press(now);
    moved = true;
  } else if (polled == 0 && tracker_.holding()) {
    release(now, enabled);
    moved = true;
  }
  buttons_ = polled;
  if (!tracker_.holding()) primary_before_ = app_.desktop().clipboard->primary_sequence();
  // During a trigger's delay as while the bubble shows: a key then is
  // only known from a look before it.
  if (!bubble.visible.load() && bubble.triggers.load() == 0) return;
  const double idle = keyboard_idle_seconds(app_, moved);
  if (bubble.visible.load() && idle < kTypingIdle) hide_bubble(app_);
}

void bubble_watch_loop(App& app) {
  BubbleWatcher watcher(app);
  for (;;) {
    watcher.wait();
    watcher.pass();
  }
}

void bubble_trigger(App& app, std::chrono::milliseconds delay, Clock::Monotonic released,
                    uint64_t primary_at_press, std::shared_ptr<const PressCount> presses,
                    uint64_t presses_at_release) {
  app.clock().sleep_for(delay);
  auto state = app.try_state();
  if (!state || button_down(app)) return;
  // A click in the delay, already up again: the user went on, and that
  // click's own release decides. Else the bubble of an older selection
  // would show after it.
  if (presses && presses->load() != presses_at_release) return;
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
