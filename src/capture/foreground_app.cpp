#include "capture/foreground_app.hpp"

#include <mutex>

#include "capture/popup_state.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

std::optional<uint32_t> foreground_process_id(App& app) {
  auto* windows = app.desktop().windows;
  auto window = windows->foreground_window();
  if (!window) return std::nullopt;
  // 0 when the owner cannot be told; the window is still worth recording.
  const uint32_t pid = windows->window_pid(*window);
  if (auto state = app.try_state()) {
    std::lock_guard lock(state->capture.foreground_mu);
    state->capture.last_foreground_window = ForegroundWindow{pid, *window};
  }
  return pid;
}

std::optional<uint32_t> other_program(App& app, std::optional<uint32_t> pid) {
  if (pid && *pid == app.desktop().processes->own_pid()) return std::nullopt;
  return pid;
}

std::optional<uint32_t> source_process(App& app) { return other_program(app, foreground_process_id(app)); }

bool is_terminal(App& app, std::optional<uint32_t> pid) {
  if (!pid || *pid == 0) return true;
  auto held = app.desktop().processes->holds_pseudo_terminal(*pid);
  return !held || *held;
}

}  // namespace sv::capture
