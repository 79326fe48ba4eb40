/*
 * Two endless loops that each run one step and then sleep on the app's clock, 30 ms for the
 * clipboard and 25 ms for the bubble.
 */
#include "capture/watchers.hpp"

#include <chrono>
#include <memory>

#include "core/app.hpp"

namespace sv::capture {

namespace {

void clipboard_watch_step(App&) {}
void bubble_watch_step(App&) {}

}  // namespace

void clipboard_watch_loop(App& app) {
  for (;;) {
    clipboard_watch_step(app);
    app.clock().sleep_for(std::chrono::milliseconds(30));
  }
}

void bubble_watch_loop(App& app) {
  for (;;) {
    bubble_watch_step(app);
    app.clock().sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace sv::capture
