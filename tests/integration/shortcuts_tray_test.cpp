// Global shortcuts, window events and tray clicks after start-up.

#include <gtest/gtest.h>

#include "app/event_handlers.hpp"
#include "capture/popup_window.hpp"
#include "capture/screen_capture.hpp"
#include "support/app_harness.hpp"
#include "support/log_capture.hpp"

namespace sv::app {

namespace {

using platform::Shortcut;
using platform::WindowEventKind;
using testing::AppHarness;

// Sends shortcut presses, window events and tray clicks to a started application and checks their
// effect on windows, popup state and spawned threads. Capture threads are recorded but not run
// here, so a capture once started stays under way for the rest of its test. Each test begins with
// the start-up's window operations and events cleared.
struct Running : ::testing::Test {
  AppHarness h;
  void SetUp() override {
    ASSERT_TRUE(h.start().ok());
    for (const char* label : {"main", "popup", "bubble"}) {
      h.window(label)->clear_operations();
      h.window(label)->clear_events();
    }
  }
  std::vector<std::string> captures() {
    auto names = h.desk.system.spawned_names();
    // Needs at least three recorded names. A change in the number of threads started at start-up
    // has to be matched here, or the captures() checks shift with it.
    names.erase(names.begin(), names.begin() + 3);  // the update loop and the two watchers
    return names;
  }
  // The popup as the popup code leaves it once presented.
  void present_popup() {
    (void)h.window("popup")->show();
    h.state().popup.visible.store(true);
    capture::set_escape_shortcut(h.app, true);
    // Forgets the "show" made above, so a test sees just the operations that it causes itself.
    h.window("popup")->clear_operations();
  }
  bool escape_grabbed() { return h.shell.memory_shortcuts()->is_registered(capture::kEscapeShortcut); }
};

TEST_F(Running, ShortcutPressesStartCaptures) {
  auto* keys = h.shell.memory_shortcuts();
  keys->press(kTranslateSelectionShortcut);
  // The release must add nothing: one press and one release give a single capture.
  keys->release(kTranslateSelectionShortcut);
  EXPECT_EQ(captures(), (std::vector<std::string>{"selection-capture"}));

  // A second screen capture is refused while the first runs.
  keys->press(kTranslateScreenShortcut);
  keys->press(kTranslateScreenShortcut);
  EXPECT_EQ(captures(), (std::vector<std::string>{"selection-capture", "screen-capture"}));
  // The capture thread has not run, so the flag that refuses a second one is still set.
  EXPECT_TRUE(h.state().screen_capture_running.load());
}

TEST_F(Running, OtherModifierSetsDoNothing) {
  auto* keys = h.shell.memory_shortcuts();
  for (const Shortcut s :
       {Shortcut{platform::kCtrl, platform::Key::Digit1},
        Shortcut{platform::kShift | platform::kCtrl | platform::kAlt, platform::Key::Digit1},
        Shortcut{platform::kShift, platform::Key::Digit2},
        Shortcut{platform::kCtrl, platform::Key::Escape}}) {
    // Calls the handler directly, because these combinations are not registered and could not be
    // pressed through the shortcut back end.
    on_global_shortcut(h.app, s, platform::ShortcutState::Pressed);
  }
  present_popup();
  // Escape acts on the press; its release must leave the popup open.
  keys->release(capture::kEscapeShortcut);
  EXPECT_TRUE(captures().empty());
  EXPECT_TRUE(h.state().popup.visible.load());
}

TEST_F(Running, EscapeDismissesThePopup) {
  present_popup();
  h.shell.memory_shortcuts()->press(capture::kEscapeShortcut);
  EXPECT_FALSE(h.window("popup")->visible());
  EXPECT_FALSE(h.state().popup.visible.load());
  EXPECT_FALSE(escape_grabbed());
  auto hidden = h.window("popup")->events_named("popup-hidden");
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0].payload, "null");
}

TEST_F(Running, ScreenCaptureWhileThePopupShowsDismissesItFirst) {
  present_popup();
  h.shell.memory_shortcuts()->press(kTranslateScreenShortcut);
  // The popup is gone before the capture thread has run at all, so dismissal belongs to handling
  // the press.
  EXPECT_FALSE(h.state().popup.visible.load());
  EXPECT_EQ(captures(), (std::vector<std::string>{"screen-capture"}));
}

TEST_F(Running, ScreenCaptureThatCannotStartDoesNotBlockTheNextOne) {
  h.desk.system.script_spawn_failure("no threads");
  testing::LogCapture log;
  capture::start_screen_capture(h.app);
  // With no thread to clear it later, the flag must be reset when spawning fails, or every later
  // screen capture would be refused.
  EXPECT_FALSE(h.state().screen_capture_running.load());
  EXPECT_EQ(log.lines().size(), 1u);
  // Lifts the scripted failure; the second attempt then starts, and the failed one leaves no name
  // in the list.
  h.desk.system.script_spawn_failure(std::nullopt);
  capture::start_screen_capture(h.app);
  EXPECT_EQ(captures(), (std::vector<std::string>{"screen-capture"}));
}

TEST_F(Running, CloseRequestsHideAndTheClosedPopupLetsEscapeGo) {
  // These two are simply hidden. The popup below needs more: its visible flag, the Escape grab and
  // the popup-hidden event must follow the window.
  for (const char* label : {"main", "bubble"}) {
    (void)h.window(label)->show();
    EXPECT_TRUE(h.shell.fire_window_event(label, WindowEventKind::CloseRequested)) << label;
    EXPECT_FALSE(h.window(label)->visible()) << label;
  }
  present_popup();
  EXPECT_TRUE(h.shell.fire_window_event("popup", WindowEventKind::CloseRequested));
  EXPECT_FALSE(h.window("popup")->visible());
  EXPECT_FALSE(h.state().popup.visible.load());
  EXPECT_FALSE(escape_grabbed());
  EXPECT_EQ(h.window("popup")->events_named("popup-hidden").size(), 1u);
}

TEST_F(Running, PopupLosingTheFocus) {
  struct Case {
    const char* what;
    bool visible;
    bool pinned;
    const char* label;
    bool dismissed;
  };
  const Case cases[] = {
      {"shown, unpinned", true, false, "popup", true},
      {"shown, pinned", true, true, "popup", false},
      {"already hidden", false, false, "popup", false},
      {"main loses the focus", true, false, "main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Shows the window again after a case that dismissed it. The flags are stored afterwards,
    // since this call sets visible to true.
    present_popup();
    h.window("popup")->clear_events();
    // In the "already hidden" case the flag says hidden while the window is still shown. That it
    // stays shown proves that the flag decides, not the window.
    h.state().popup.visible.store(c.visible);
    h.state().popup.pinned.store(c.pinned);
    // Unlike a close request, losing the focus returns false even when it dismisses the popup.
    EXPECT_FALSE(h.shell.fire_window_event(c.label, WindowEventKind::FocusLost));
    EXPECT_EQ(h.window("popup")->events_named("popup-hidden").size(), c.dismissed ? 1u : 0u);
    EXPECT_EQ(h.window("popup")->visible(), !c.dismissed);
    // Regaining the focus neither brings a dismissed popup back nor hides one that stayed.
    h.shell.fire_window_event("popup", WindowEventKind::FocusGained);
    EXPECT_EQ(h.window("popup")->visible(), !c.dismissed);
  }
}

TEST_F(Running, TrayItems) {
  auto tray = h.shell.memory_tray("main-tray");
  auto main = h.window("main");

  tray->click_item("open");
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));

  main->clear_operations();
  tray->click_item("settings");
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));
  ASSERT_EQ(main->events_named("open-settings").size(), 1u);

  tray->click_item("translate-selection");
  tray->click_item("translate-screen");
  // The second click is refused like a second shortcut press, so a single screen-capture thread is
  // listed below.
  tray->click_item("translate-screen");
  EXPECT_EQ(captures(), (std::vector<std::string>{"selection-capture", "screen-capture"}));

  testing::LogCapture log;
  tray->click_item("install-update");
  // With no update waiting, the click ends in one log line that gives the reason.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Cài bản cập nhật lỗi: no pending update"}));

  main->clear_operations();
  tray->click_item("no-such-item");
  tray->click_icon(platform::TrayIconEventKind::Other);
  // Neither an unknown item nor another kind of icon click may touch the main window; the middle
  // click below opens it.
  EXPECT_TRUE(main->operations().empty());
  tray->click_icon(platform::TrayIconEventKind::MiddleClick);
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));

  EXPECT_FALSE(h.shell.memory_loop().exit_code());
  tray->click_item("quit");
  EXPECT_EQ(h.shell.memory_loop().exit_code(), 0);
}

TEST_F(Running, TrayClipboardItem) {
  auto tray = h.shell.memory_tray("main-tray");
  h.desk.windows.script_windows({{77, 900, true, "editor"}});
  h.desk.windows.script_foreground(77);
  struct Case {
    std::optional<std::string> clipboard;
    const char* payload;
  };
  // Blank text counts as an empty clipboard, but text with content keeps its surrounding blanks: "
  // hello\n" arrives untrimmed.
  const Case cases[] = {
      {std::nullopt, R"({"origin":"clipboard","text":null,"error":"empty_clipboard"})"},
      {"  \n", R"({"origin":"clipboard","text":null,"error":"empty_clipboard"})"},
      {" hello\n", R"({"origin":"clipboard","text":" hello\n","error":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // Events pile up across rounds, so they are cleared to let each round expect exactly one.
    h.window("popup")->clear_events();
    h.desk.clipboard.script_text(c.clipboard);
    tray->click_item("translate-clipboard");
    auto shown = h.window("popup")->events_named("popup-show");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].payload, c.payload);
    // The lock ends with the round, so it is not held when the next click stores new content.
    std::lock_guard lock(h.state().popup.content_mu);
    // The source is recorded for the error cases too, not just when there is text.
    EXPECT_EQ(h.state().popup.content.source_pid, std::optional<uint32_t>(900));
  }
  // Our own window in front is no source to replace text in.
  h.desk.windows.script_windows({{78, h.desk.processes.own_pid(), true, "Sorvane"}});
  h.desk.windows.script_foreground(78);
  tray->click_item("translate-clipboard");
  std::lock_guard lock(h.state().popup.content_mu);
  EXPECT_EQ(h.state().popup.content.source_pid, std::nullopt);
}

}  // namespace
}  // namespace sv::app
