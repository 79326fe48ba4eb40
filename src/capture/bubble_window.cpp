#include "capture/bubble_window.hpp"

#include "capture/popup_state.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

void hide_bubble(App& app) {
  auto state = app.try_state();
  if (!state || !state->bubble.visible.exchange(false)) return;
  if (auto w = app.shell().window("bubble")) (void)w->hide();
}

}  // namespace sv::capture
