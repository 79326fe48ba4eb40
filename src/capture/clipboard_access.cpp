#include "capture/clipboard_access.hpp"

#include "capture/popup_state.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

namespace {

// The monotonic clock, not the wall clock: a system time set back would
// otherwise silence the watcher for as long as the step, and one set forward
// would end a margin early.
int64_t now_ms(App& app) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(app.clock().now().time_since_epoch()).count();
}

}  // namespace

void mark_own_clipboard_change(App& app, std::chrono::milliseconds margin) {
  auto state = app.try_state();
  if (!state) return;
  state->capture.clipboard_ignore_until.exchange(now_ms(app) + margin.count());
}

bool clipboard_change_is_own(App& app) {
  auto state = app.try_state();
  return state && now_ms(app) < state->capture.clipboard_ignore_until.load();
}

}  // namespace sv::capture
