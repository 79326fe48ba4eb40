#pragma once
// The started application with the popup's window and state at hand, for
// the popup and capture tests.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/event_handlers.hpp"
#include "capture/popup_window.hpp"
#include "support/app_harness.hpp"

namespace sv::testing {

// The helpers, for tests that start one application per case of a table.
struct PopupRig {
  AppHarness h;
  std::shared_ptr<platform::memory::MemoryWindow> popup;

  // Starts the application and forgets what start-up did to the windows.
  bool start() {
    if (!h.start().ok()) return false;
    popup = h.window("popup");
    for (const char* label : {"main", "popup", "bubble"}) {
      h.window(label)->clear_operations();
      h.window(label)->clear_events();
    }
    return true;
  }

  capture::PopupState& state() { return h.state().popup; }
  bool escape_grabbed() { return h.shell.memory_shortcuts()->is_registered(capture::kEscapeShortcut); }
  size_t run(std::string_view thread) { return h.desk.system.run_spawned(thread); }

  // The payloads of every "popup-show" so far, as JSON text.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& e : popup->events_named("popup-show")) out.push_back(e.payload);
    return out;
  }
  std::optional<uint32_t> source_pid() {
    std::lock_guard lock(state().content_mu);
    return state().content.source_pid;
  }
  // A program of another process in front, with window id `window`.
  void foreground(platform::NativeWindowId window, uint32_t pid) {
    h.desk.windows.script_windows({{window, pid, true, "editor"}});
    h.desk.windows.script_foreground(window);
  }
};

struct PopupTest : ::testing::Test, PopupRig {
  void SetUp() override { ASSERT_TRUE(start()); }
};

}  // namespace sv::testing
