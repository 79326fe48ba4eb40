#include "capture/bubble_window.hpp"

#include <algorithm>
#include <mutex>

#include "base/log.hpp"
#include "capture/popup_window.hpp"
#include "capture/thread_stack.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"

namespace sv::capture {

using core::App;

double bubble_width(bool icon, std::string_view locale) {
  if (icon) return 46;
  return locale == "vi" ? 104 : 124;
}

platform::Position bubble_position(platform::PointerPosition c, double s, double width,
                                   const std::optional<platform::Rect>& area) {
  const double w = width * s;
  double x = c.x + kBubbleGap * s;
  double y = c.y - kBubbleHeight * s - kBubbleGap * s;
  if (area) {
    const double left = area->x;
    const double top = area->y;
    if (y < top) y = c.y + kBubbleGap * s;
    y = std::max(y, top);
    if (left + area->width < x + w) x = c.x - w - kBubbleGap * s;
    x = std::max(x, left);
  }
  return {round_to_pixel(x), round_to_pixel(y)};
}

Json bubble_payload_json(bool icon) {
  Json j = Json::object();
  j["style"] = icon ? "icon" : "text";
  return j;
}

bool point_over(platform::PointerPosition p, platform::Position origin, platform::Size size) {
  const double x = origin.x;
  const double y = origin.y;
  return x <= p.x && p.x <= x + size.width && y <= p.y && p.y <= y + size.height;
}

bool auto_hide_due(Clock::Monotonic started, Clock::Monotonic now, bool pointer_over) {
  return now - started >= kBubbleShortestShowing && !pointer_over;
}

namespace {

void place_bubble(App& app, platform::Window& window, double width) {
  auto pointer = app.desktop().input->pointer_position();
  if (!pointer) return;
  auto scale = window.scale_factor();
  const double s = scale ? *scale : 1.0;
  std::optional<platform::Rect> area;
  if (auto at =
          app.desktop().screens->monitor_at({truncate_to_pixel(pointer->x), truncate_to_pixel(pointer->y)});
      at && *at)
    area = (*at)->work_area;
  (void)window.set_outer_position(bubble_position(*pointer, s, width, area));
}

}  // namespace

void show_bubble(App& app) {
  auto state = app.try_state();
  if (!state) return;
  auto window = app.shell().window("bubble");
  if (!window) return;
  auto& bubble = state->bubble;
  bool icon = false;
  {
    std::lock_guard lock(bubble.settings_mu);
    icon = bubble.icon;
  }
  const double width = bubble_width(icon, state->locale_copy());
  (void)window->set_logical_size(width, kBubbleHeight);
  place_bubble(app, *window, width);
  // The page switches its style before it becomes visible.
  (void)app.shell().emit_to("bubble", "bubble-show", dump_compact(bubble_payload_json(icon)));
  (void)window->show();
  bubble.visible.store(true);
  const uint64_t generation = bubble.generation.fetch_add(1) + 1;
  auto started = app.desktop().system->spawn_thread(
      "bubble-auto-hide", kThreadStack, [&app, generation] { bubble_auto_hide(app, generation); });
  if (!started) log::line("Không tạo được luồng ẩn bubble: " + started.error());
}

void hide_bubble(App& app) {
  auto state = app.try_state();
  if (!state || !state->bubble.visible.exchange(false)) return;
  if (auto w = app.shell().window("bubble")) (void)w->hide();
}

bool cursor_over_bubble(App& app) {
  auto state = app.try_state();
  if (!state || !state->bubble.visible.load()) return false;
  auto window = app.shell().window("bubble");
  if (!window) return false;
  auto pointer = app.desktop().input->pointer_position();
  auto origin = window->outer_position();
  auto size = window->outer_size();
  if (!pointer || !origin || !size) return false;
  return point_over(*pointer, *origin, *size);
}

void bubble_auto_hide(App& app, uint64_t generation) {
  auto state = app.try_state();
  if (!state) return;
  auto& bubble = state->bubble;
  const auto started = app.clock().now();
  for (;;) {
    app.clock().sleep_for(kBubbleAutoHideCheck);
    // A newer showing or a hide has taken over.
    if (bubble.generation.load() != generation || !bubble.visible.load()) return;
    if (auto_hide_due(started, app.clock().now(), cursor_over_bubble(app))) {
      hide_bubble(app);
      return;
    }
  }
}

void register_bubble_commands(core::CommandTable& table) {
  table.add_sync("bubble_translate", [](App& app, platform::Invocation& inv) {
    auto& bubble = app.state().bubble;
    std::optional<std::string> text;
    std::optional<uint32_t> source;
    {
      std::lock_guard lock(bubble.pending_mu);
      text.swap(bubble.text);
      source = bubble.source_pid;
    }
    hide_bubble(app);
    if (text) show_popup(app, PopupPayload{PopupOrigin::Selection, std::move(text), std::nullopt}, source);
    inv.reply.resolve_null();
  });
}

}  // namespace sv::capture
