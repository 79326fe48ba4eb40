#include "capture/popup_window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "base/json.hpp"
#include "base/log.hpp"
#include "capture/thread_stack.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

namespace {

constexpr double kPointerGapX = 6;
constexpr double kPointerGapY = 10;

int32_t saturate(double v) {
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// The work area of the monitor under the pointer, else of the monitor
// nearest to the popup.
std::optional<platform::Rect> placement_area(App& app, platform::Window& popup, platform::PointerPosition c) {
  auto at = app.desktop().screens->monitor_at({truncate_to_pixel(c.x), truncate_to_pixel(c.y)});
  if (at && *at) return (*at)->work_area;
  auto nearest = popup.current_monitor();
  if (nearest && *nearest) return (*nearest)->work_area;
  return std::nullopt;
}

void place_popup(App& app, platform::Window& popup) {
  auto pointer = app.desktop().input->pointer_position();
  if (!pointer) return;
  auto size = popup.outer_size();
  if (!size) return;
  (void)popup.set_outer_position(popup_position(*pointer, *size, placement_area(app, popup, *pointer)));
}

void present_after_fallback(App& app) {
  app.clock().sleep_for(kPresentFallback);
  auto state = app.try_state();
  if (!state) return;
  bool pending = false;
  {
    std::lock_guard lock(state->popup.content_mu);
    pending = state->popup.content.pending.has_value();
  }
  if (pending) present_popup(app);
}

bool button_down(App& app) {
  return (app.desktop().input->mouse_buttons() & (platform::kLeftButton | platform::kRightButton)) != 0;
}

}  // namespace

int32_t round_to_pixel(double v) { return saturate(std::round(v)); }

int32_t truncate_to_pixel(double v) { return saturate(std::trunc(v)); }

platform::Position popup_position(platform::PointerPosition c, platform::Size size,
                                  const std::optional<platform::Rect>& area) {
  const double w = size.width;
  const double h = size.height;
  double x = c.x + kPointerGapX;
  double y = c.y + kPointerGapY;
  if (area) {
    const double left = area->x;
    const double top = area->y;
    // Strict: a far edge exactly on the area's edge stays where it is.
    if (left + area->width < x + w) x = c.x - w - kPointerGapX;
    if (top + area->height < y + h) y = c.y - h - kPointerGapY;
    x = std::max(x, left);
    y = std::max(y, top);
  }
  return {round_to_pixel(x), round_to_pixel(y)};
}

void show_popup(App& app, const PopupPayload& payload, std::optional<uint32_t> source_pid) {
  auto state = app.try_state();
  if (!state) return;
  auto& popup = state->popup;
  if (auto window = app.shell().window("popup")) place_popup(app, *window);
  const std::string announced = dump_compact(popup_payload_json(payload));
  {
    // The emit only queues the event, so it may run under the lock: the
    // content the view hears of last is the content stored last.
    std::lock_guard lock(popup.content_mu);
    popup.content = PopupContent{payload, source_pid};
    popup.pinned.store(false);
    (void)app.shell().emit_to("popup", "popup-show", announced);
  }
  auto started = app.desktop().system->spawn_thread("popup-fallback", kThreadStack,
                                                    [&app] { present_after_fallback(app); });
  if (!started) log::line("Không tạo được luồng hiện popup: " + started.error());
}

void present_popup(App& app) {
  auto state = app.try_state();
  if (!state) return;
  auto& popup = state->popup;
  {
    std::lock_guard lock(popup.content_mu);
    popup.content.pending.reset();
  }
  if (auto window = app.shell().window("popup")) {
    (void)window->show();
    (void)window->set_focus();
  }
  popup.visible.exchange(true);
  set_escape_shortcut(app, !popup.pinned.load());
  if (!popup.watching.exchange(true)) {
    auto started =
        app.desktop().system->spawn_thread("popup-watch", kThreadStack, [&app] { outside_click_watch(app); });
    if (!started) {
      popup.watching.store(false);
      log::line("Không tạo được luồng theo dõi popup: " + started.error());
    }
  }
}

void hide_popup(App& app) {
  if (auto window = app.shell().window("popup")) (void)window->hide();
  if (auto state = app.try_state()) state->popup.visible.exchange(false);
  set_escape_shortcut(app, false);
  (void)app.shell().emit_to("popup", "popup-hidden", "null");
}

void set_escape_shortcut(App& app, bool on) {
  auto* shortcuts = app.shortcuts();
  if (!shortcuts) return;
  const bool registered = shortcuts->is_registered(kEscapeShortcut);
  if (on && !registered) {
    (void)shortcuts->register_shortcut(kEscapeShortcut);
  } else if (!on && registered) {
    (void)shortcuts->unregister_shortcut(kEscapeShortcut);
  }
}

bool cursor_outside_popup(App& app) {
  auto window = app.shell().window("popup");
  if (!window) return false;
  auto c = app.desktop().input->pointer_position();
  auto pos = window->outer_position();
  auto size = window->outer_size();
  if (!c || !pos || !size) return false;
  const double left = pos->x;
  const double top = pos->y;
  return c->x < left || c->x > left + size->width || c->y < top || c->y > top + size->height;
}

void outside_click_watch(App& app) {
  auto state = app.try_state();
  if (!state) return;
  auto& popup = state->popup;
  for (;;) {
    // Only a fresh press counts: a button already held must go up first.
    bool previous = button_down(app);
    while (popup.visible.load()) {
      app.clock().sleep_for(kOutsideClickPass);
      const bool down = button_down(app);
      if (down && !previous && !popup.pinned.load() && cursor_outside_popup(app)) hide_popup(app);
      previous = down;
    }
    popup.watching.store(false);
    // A present that came between the last look at `visible` and the line
    // above found the watch still running and started none: go on watching.
    bool idle = false;
    if (!popup.visible.load() || !popup.watching.compare_exchange_strong(idle, true)) return;
  }
}

}  // namespace sv::capture
