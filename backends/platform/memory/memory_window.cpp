/*
 * Simulates a window by keeping its state in fields and logging each successful operation as text.
 * Mutating calls go through record first, so a scripted failure leaves both log and state
 * untouched, and the overriding queries fail with the same text. The inspection getters bypass
 * that failure, and the scripting setters change state without a log entry. Events are kept in a
 * list of their own.
 */
#include "platform/memory/memory_window.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace sv::platform::memory {

namespace {

// std::to_chars writes the shortest text that reads back as the same double, whatever the locale:
// 400.0 gives "400" and 0.5 gives "0.5". This keeps log entries stable to compare.
std::string format_number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

const char* theme_name(Theme t) {
  switch (t) {
    case Theme::Light:
      return "light";
    case Theme::Dark:
      return "dark";
    // Shares the fallback below with any value outside the enumeration.
    case Theme::System:
      break;
  }
  return "system";
}

}  // namespace

uint32_t to_physical(double logical, double scale) {
  const double v = logical * scale;
  // Written as a negation so that NaN, for which every comparison is false, also returns 0; `v <=
  // 0` would let it reach the cast.
  if (!(v > 0)) return 0;
  // The cap of 1e9 fits in uint32_t, so the cast stays defined even for infinity. Halves round
  // away from zero: 333 at scale 1.5 is 499.5 and gives 500.
  return static_cast<uint32_t>(std::round(std::min(v, 1e9)));
}

MemoryWindow::MemoryWindow(std::string label) : label_(std::move(label)) {}

// Expects the caller to hold mu_, which it does not lock itself. Callers change their fields only
// after it succeeds.
Status MemoryWindow::record(std::string op) {
  if (failure_) return err(*failure_);
  ops_.push_back(std::move(op));
  return ok();
}

Status MemoryWindow::show() {
  std::lock_guard lock(mu_);
  SV_TRY(record("show"));
  visible_ = true;
  return ok();
}

Status MemoryWindow::hide() {
  std::lock_guard lock(mu_);
  SV_TRY(record("hide"));
  visible_ = false;
  // Hiding also takes the focus away, and show() does not give it back; that needs set_focus().
  focused_ = false;
  return ok();
}

Status MemoryWindow::unminimize() {
  std::lock_guard lock(mu_);
  SV_TRY(record("unminimize"));
  minimized_ = false;
  return ok();
}

Status MemoryWindow::set_focus() {
  std::lock_guard lock(mu_);
  SV_TRY(record("focus"));
  // Focus is granted whatever the visibility, so a hidden or minimized window can report itself
  // focused.
  focused_ = true;
  return ok();
}

Result<bool> MemoryWindow::is_visible() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return visible_;
}

Result<Position> MemoryWindow::outer_position() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return position_;
}

Result<Size> MemoryWindow::outer_size() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return size_;
}

Status MemoryWindow::set_outer_position(Position p) {
  std::lock_guard lock(mu_);
  SV_TRY(record("move " + std::to_string(p.x) + "," + std::to_string(p.y)));
  position_ = p;
  return ok();
}

Status MemoryWindow::set_logical_size(double width, double height) {
  std::lock_guard lock(mu_);
  SV_TRY(record("resize " + format_number(width) + "," + format_number(height)));
  // The log keeps the logical size while size_ is physical. At scale 1.5, 400 by 300 is logged as
  // "resize 400,300" and outer_size() then gives 600 by 450.
  size_ = Size{to_physical(width, scale_), to_physical(height, scale_)};
  return ok();
}

Status MemoryWindow::set_input_area(std::optional<RoundedArea> area) {
  std::lock_guard lock(mu_);
  // The area is not stored, only logged: none gives "input all", and a 100 by 50 area at 0,0 with
  // radius 8 gives "input 0,0 100x50 r8".
  if (!area) return record("input all");
  return record("input " + format_number(area->x) + "," + format_number(area->y) + " " +
                format_number(area->width) + "x" + format_number(area->height) + " r" +
                format_number(area->radius));
}

Result<double> MemoryWindow::scale_factor() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return scale_;
}

Result<std::optional<Monitor>> MemoryWindow::current_monitor() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  // Independent of position_: moving the window does not change its monitor, only script_monitor
  // does.
  return monitor_;
}

Status MemoryWindow::set_theme(Theme theme) {
  std::lock_guard lock(mu_);
  SV_TRY(record(std::string("theme ") + theme_name(theme)));
  theme_ = theme;
  return ok();
}

Status MemoryWindow::emit(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mu_);
  // Checks the failure itself instead of using record, so that events do not show up among the
  // operations.
  if (failure_) return err(*failure_);
  events_.push_back(EmittedEvent{std::string(event), std::string(payload_json)});
  return ok();
}

std::vector<std::string> MemoryWindow::operations() const {
  std::lock_guard lock(mu_);
  return ops_;
}

void MemoryWindow::clear_operations() {
  std::lock_guard lock(mu_);
  // Clears only the log; visibility, position and the other state remain.
  ops_.clear();
}

std::vector<EmittedEvent> MemoryWindow::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<EmittedEvent> MemoryWindow::events_named(std::string_view event) const {
  std::lock_guard lock(mu_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_)
    if (e.event == event) out.push_back(e);
  return out;
}

void MemoryWindow::clear_events() {
  std::lock_guard lock(mu_);
  events_.clear();
}

bool MemoryWindow::visible() const {
  std::lock_guard lock(mu_);
  return visible_;
}

bool MemoryWindow::focused() const {
  std::lock_guard lock(mu_);
  return focused_;
}

bool MemoryWindow::minimized() const {
  std::lock_guard lock(mu_);
  return minimized_;
}

std::optional<Theme> MemoryWindow::theme() const {
  std::lock_guard lock(mu_);
  return theme_;
}

Position MemoryWindow::position() const {
  std::lock_guard lock(mu_);
  return position_;
}

void MemoryWindow::set_minimized(bool m) {
  std::lock_guard lock(mu_);
  minimized_ = m;
}

void MemoryWindow::script_size(Size physical) {
  std::lock_guard lock(mu_);
  size_ = physical;
}

void MemoryWindow::script_scale(double scale) {
  std::lock_guard lock(mu_);
  // size_ is not recomputed; the new scale takes effect at the next set_logical_size.
  scale_ = scale;
}

void MemoryWindow::script_monitor(std::optional<Monitor> m) {
  std::lock_guard lock(mu_);
  monitor_ = m;
}

void MemoryWindow::script_failure(std::optional<std::string> error) {
  // Stays in force for each later operation until it is called with none.
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

}  // namespace sv::platform::memory
