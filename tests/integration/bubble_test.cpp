// The bubble in the started application: the watcher's presses and
// releases, the trigger's checks in their order, the window's showing and
// auto-hide, and bubble_translate.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "capture/bubble_watcher.hpp"
#include "capture/bubble_window.hpp"
#include "integration/popup_fixture.hpp"

namespace sv::testing {

namespace {

using platform::kLeftButton;
using platform::kRightButton;
using std::chrono::milliseconds;

// The started application with a program in front; one per case of a table.
struct BubbleRig : PopupRig {
  std::shared_ptr<platform::memory::MemoryWindow> bubble;
  std::unique_ptr<capture::BubbleWatcher> watcher;

  BubbleRig() {
    EXPECT_TRUE(start());
    bubble = h.window("bubble");
    foreground(9, 77);
    h.desk.processes.script_executable(77, "/usr/bin/Mousepad");
    // The last input long ago: a mouse move, not a key.
    h.desk.input.script_last_input(h.desk.clock, h.desk.clock.now() - std::chrono::minutes(1));
    watcher = std::make_unique<capture::BubbleWatcher>(h.app);
  }

  capture::BubbleState& bs() { return h.state().bubble; }
  void pointer(double x, double y) { h.desk.input.script_pointer(platform::PointerPosition{x, y}); }
  // A pass `after_ms` after the last; a change of the buttons is the
  // desktop's latest input, as it is for the idle time.
  void step(uint32_t buttons, int after_ms = 25) {
    h.desk.clock.advance(milliseconds(after_ms));
    if (buttons != h.desk.input.mouse_buttons())
      h.desk.input.script_last_input(h.desk.clock, h.desk.clock.now());
    h.desk.input.script_buttons(buttons);
    watcher->pass();
  }
  // A press and release too short for any pass to see the button down,
  // told only by the desktop's events (their clock: `tick` ms).
  void tap(uint32_t tick, uint32_t button = kLeftButton) {
    h.desk.input.script_button_event({true, button, tick, {}});
    h.desk.input.script_button_event({false, button, tick + 1, {}});
  }
  // A drag from (100, 100) to (140, 100) that selects `selection` in the
  // program in front.
  void drag_selecting(std::optional<std::string> selection, uint32_t button = kLeftButton) {
    pointer(100, 100);
    step(button);
    if (selection) h.desk.clipboard.script_primary(*selection, 77);
    pointer(140, 100);
    step(0);
  }
  // The bubble showing for a drag, at (148, 46) in the text style's size.
  void showing() {
    drag_selecting("selected words");
    triggers();
    ASSERT_TRUE(bs().visible.load());
    bubble->script_size({124, 46});
  }
  std::optional<std::string> held() {
    std::lock_guard lock(bs().pending_mu);
    return bs().text;
  }
  size_t triggers() { return run("bubble-trigger"); }
};

struct BubbleTest : ::testing::Test, BubbleRig {};

TEST_F(BubbleTest, ADragSelectionShowsTheBubbleAboveThePointerWithItsText) {
  drag_selecting("selected words");
  EXPECT_EQ(triggers(), 1u);
  EXPECT_EQ(held(), "selected words");
  EXPECT_TRUE(bs().visible.load());
  EXPECT_EQ(bubble->operations(),
            (std::vector<std::string>{"resize 124,46", "input 4,6 116x34 r17", "move 148,46", "show"}));
  ASSERT_EQ(bubble->events_named("bubble-show").size(), 1u);
  EXPECT_EQ(bubble->events_named("bubble-show")[0].payload, R"({"style":"text"})");
  EXPECT_EQ(bs().generation.load(), 1u);
}

TEST_F(BubbleTest, TheTriggerStopsAtEachFailingCheck) {
  struct Case {
    const char* name;
    std::function<void(BubbleRig&)> before;  // before the press
    std::function<void(BubbleRig&)> after;   // after the release, before the trigger runs
    std::optional<std::string> selection = "selected words";
    bool shows = false;
  };
  const Case cases[] = {
      {"everything in order", {}, {}, "selected words", true},
      {"a button down again when the delay ends",
       {},
       [](BubbleRig& t) { t.h.desk.input.script_buttons(kLeftButton); }},
      // The watcher looks at the keyboard at every pass of the delay; the
      // key comes between two of them.
      {"a key after the release",
       {},
       [](BubbleRig& t) {
         t.step(0, 40);
         t.h.desk.input.script_last_input(t.h.desk.clock, t.h.desk.clock.now() + milliseconds(10));
         t.step(0, 25);
       }},
      {"passes of the delay without a key",
       {},
       [](BubbleRig& t) { t.step(0, 25), t.step(0, 25); },
       "selected words",
       true},
      // A plain click after the selection, up again when the delay ends:
      // the click outside a pinned popup, the right click that cancels the
      // region overlay, a touchpad's tap.
      {"a click elsewhere in the delay",
       {},
       [](BubbleRig& t) {
         t.pointer(600, 600);
         t.step(kLeftButton, 40);
         t.step(0, 30);
       }},
      {"a right click in the delay",
       {},
       [](BubbleRig& t) {
         t.step(kRightButton, 40);
         t.step(0, 30);
       }},
      {"a tap in the delay",
       {},
       [](BubbleRig& t) {
         t.pointer(600, 600);
         t.tap(20000);
         t.step(0, 40);
       }},
      {"no window in front", {}, [](BubbleRig& t) { t.h.desk.windows.script_foreground(std::nullopt); }},
      {"our own window in front", {}, [](BubbleRig& t) { t.foreground(3, t.h.desk.processes.own_pid()); }},
      {"the popup shows under the pointer",
       {},
       [](BubbleRig& t) {
         t.state().visible.store(true);
         (void)t.popup->set_outer_position({120, 80});
       }},
      {"the popup shows elsewhere",
       {},
       [](BubbleRig& t) {
         t.state().visible.store(true);
         (void)t.popup->set_outer_position({900, 600});
       },
       "selected words",
       true},
      {"an excluded program, by its lower-cased name",
       [](BubbleRig& t) {
         std::lock_guard lock(t.bs().settings_mu);
         t.bs().excluded = {"mousepad"};
       },
       {}},
      {"an entry with a capital matches nothing",
       [](BubbleRig& t) {
         std::lock_guard lock(t.bs().settings_mu);
         t.bs().excluded = {"Mousepad"};
       },
       {},
       "selected words",
       true},
      {"an unreadable executable skips the exclusion",
       [](BubbleRig& t) {
         t.h.desk.processes.script_executable(77, std::nullopt);
         std::lock_guard lock(t.bs().settings_mu);
         t.bs().excluded = {"mousepad"};
       },
       {},
       "selected words",
       true},
      {"a click that selected nothing", {}, {}, std::nullopt},
      {"PRIMARY taken 60 ms after the delay",
       {},
       [](BubbleRig& t) {
         t.h.desk.clock.at(milliseconds(210), [&t] { t.h.desk.clipboard.script_primary("late words", 77); });
       },
       std::nullopt,
       true},
      {"only white space", {}, {}, " \n\t "},
      {"5000 characters", {}, {}, std::string(5000, 'x'), true},
      {"5001 characters", {}, {}, std::string(5001, 'x')},
      {"off at the release",
       [](BubbleRig& t) {
         std::lock_guard lock(t.bs().settings_mu);
         t.bs().enabled = false;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BubbleRig t;
    // Something older is on PRIMARY already when the watcher starts.
    t.h.desk.clipboard.script_primary("an older selection", 77);
    t.watcher = std::make_unique<capture::BubbleWatcher>(t.h.app);
    if (c.before) c.before(t);
    t.pointer(100, 100);
    t.step(kLeftButton);
    if (c.selection) t.h.desk.clipboard.script_primary(*c.selection, 77);
    t.pointer(140, 100);
    t.step(0);
    if (c.after) c.after(t);
    t.triggers();
    EXPECT_EQ(t.bs().visible.load(), c.shows);
    EXPECT_EQ(t.held().has_value(), c.shows);
    if (c.shows) {
      EXPECT_EQ(t.held(), c.selection.value_or("late words"));
    }
  }
}

// Out of the box the bubble keeps away from the terminals, named as their
// executables are; a list the user stored is theirs, whatever it holds.
TEST(BubbleExclusions, TerminalsAreLeftAloneUntilTheUserStoresAList) {
  struct Case {
    const char* executable;
    std::optional<Json> stored;  // the bubble_excluded the user saved
    bool shows;
  };
  const Case cases[] = {
      {"/usr/bin/xterm", std::nullopt, false},
      {"/usr/libexec/gnome-terminal-server", std::nullopt, false},
      {"/usr/bin/konsole", std::nullopt, false},
      {"/usr/bin/xfce4-terminal", std::nullopt, false},
      {"/usr/bin/mousepad", std::nullopt, true},
      {"/usr/bin/xterm", Json::array({"com.apple.Terminal"}), true},
      {"/usr/bin/xterm", Json::array(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + (c.stored ? " with a stored list " + c.stored->dump() : ""));
    BubbleRig t;
    t.h.desk.processes.script_executable(77, c.executable);
    if (c.stored) {
      auto prefs = t.h.call("get_prefs");
      prefs["bubble_excluded"] = *c.stored;
      t.h.call("set_prefs", {{"prefs", prefs}});
      EXPECT_EQ(t.h.call("get_prefs")["bubble_excluded"], *c.stored);
    }
    t.drag_selecting("selected words");
    EXPECT_EQ(t.triggers(), 1u);
    EXPECT_EQ(t.bs().visible.load(), c.shows);
  }
}

TEST_F(BubbleTest, TheRightButtonAndAQuickSecondPressTriggerWithoutMoving) {
  drag_selecting("word", kRightButton);
  EXPECT_EQ(triggers(), 1u);
  pointer(300, 300);
  step(kLeftButton, 401);
  step(0, 50);
  EXPECT_EQ(triggers(), 0u) << "one click without movement, 401 ms after the last release";
  step(kLeftButton, 100);
  h.desk.clipboard.script_primary("double-clicked", 77);
  step(0, 50);
  EXPECT_EQ(triggers(), 1u);
  EXPECT_EQ(held(), "double-clicked");
}

// xdotool's clicks and touchpad taps: the buttons are up again before the
// watcher looks, and the program took PRIMARY before it saw the press.
TEST_F(BubbleTest, ADoubleTapSeenOnlyInTheEventsTriggersLikeASlowOne) {
  h.desk.clipboard.script_primary("an older selection", 77);
  step(0);
  pointer(300, 300);
  tap(5000);
  step(0);
  EXPECT_EQ(triggers(), 0u) << "one tap";
  tap(5081);
  h.desk.clipboard.script_primary("double-tapped", 77);
  h.desk.input.script_last_input(h.desk.clock, h.desk.clock.now() + milliseconds(80));
  step(0, 80);
  EXPECT_EQ(triggers(), 1u);
  EXPECT_EQ(held(), "double-tapped");
  EXPECT_TRUE(bs().visible.load());
  // Taps 500 ms apart are two single clicks.
  tap(6000);
  step(0, 900);
  tap(6500);
  h.desk.clipboard.script_primary("not a double tap", 77);
  step(0, 500);
  EXPECT_EQ(triggers(), 0u);
}

// xdotool's drag with no pause: press, motion and release come at once, and
// the watcher's first look is after them all, with the pointer at the end
// and PRIMARY already taken. The first drag after the start too.
TEST_F(BubbleTest, ADragSeenOnlyAfterItsReleaseTriggersFromWhereTheDesktopSawIt) {
  pointer(300, 300);
  h.desk.input.script_button_event({true, kLeftButton, 7000, platform::PointerPosition{100, 100}});
  h.desk.input.script_button_event({false, kLeftButton, 7001, platform::PointerPosition{140, 100}});
  h.desk.clipboard.script_primary("dragged at once", 77);
  pointer(140, 100);
  step(0);
  EXPECT_EQ(triggers(), 1u);
  EXPECT_EQ(held(), "dragged at once");
  // A tap where it was pressed is still a click, though the pointer moved
  // on before the watcher looked.
  h.desk.input.script_button_event({true, kLeftButton, 9000, platform::PointerPosition{400, 400}});
  h.desk.input.script_button_event({false, kLeftButton, 9001, platform::PointerPosition{400, 400}});
  h.desk.clipboard.script_primary("clicked", 77);
  pointer(480, 400);
  step(0, 2000);
  EXPECT_EQ(triggers(), 0u);
}

TEST_F(BubbleTest, TheFirstPressSeenAfterTheProgramTookPrimaryStillTriggers) {
  pointer(100, 100);
  h.desk.clipboard.script_primary("selected before the first look", 77);
  step(kLeftButton);
  pointer(140, 100);
  step(0);
  EXPECT_EQ(triggers(), 1u);
  EXPECT_EQ(held(), "selected before the first look");
}

// The tap on the bubble is the last input when the watcher looks: a button's,
// not a key, so the bubble stays for the page's click.
TEST_F(BubbleTest, ATapOnTheBubbleIsNoKey) {
  showing();
  pointer(150, 60);
  step(0, 300);
  tap(9000);
  h.desk.input.script_last_input(h.desk.clock, h.desk.clock.now() + milliseconds(20));
  step(0, 25);
  EXPECT_TRUE(bs().visible.load());
  EXPECT_EQ(triggers(), 0u);
}

TEST_F(BubbleTest, ATriggerThatThrowsLeavesNoCountBehind) {
  drag_selecting("selected words");
  ASSERT_EQ(bs().triggers.load(), 1);
  h.desk.clock.at(milliseconds(10), [] { throw std::runtime_error("a failing look"); });
  EXPECT_THROW(triggers(), std::runtime_error);
  EXPECT_EQ(bs().triggers.load(), 0);
}

TEST_F(BubbleTest, APressOutsideHidesAtOnceAPressOnTheBubbleDoesNeither) {
  showing();
  // On the bubble: stays, and its release (far away) triggers nothing.
  pointer(150, 60);
  step(kLeftButton);
  EXPECT_TRUE(bs().visible.load());
  pointer(600, 600);
  step(0);
  EXPECT_EQ(triggers(), 0u);
  // Elsewhere, with the preference off: hidden at the press.
  {
    std::lock_guard lock(bs().settings_mu);
    bs().enabled = false;
  }
  pointer(900, 900);
  step(kLeftButton);
  EXPECT_FALSE(bs().visible.load());
  EXPECT_EQ(bubble->operations().back(), "hide");
}

TEST_F(BubbleTest, TypingHidesTheShowingBubbleWithinAPass) {
  drag_selecting("selected words");
  triggers();
  ASSERT_TRUE(bs().visible.load());
  step(0);
  step(0);
  EXPECT_TRUE(bs().visible.load()) << "no input since";
  h.desk.input.script_last_input(h.desk.clock, h.desk.clock.now());
  step(0);
  EXPECT_FALSE(bs().visible.load());
}

TEST_F(BubbleTest, PlacementFollowsScaleAndWorkArea) {
  h.desk.screens.script_monitors({platform::Monitor{{0, 0, 2000, 1200}, {0, 40, 2000, 1160}, 1.5}});
  bubble->script_scale(1.5);
  {
    std::lock_guard lock(h.state().locale_mu);
    h.state().ui_locale = "vi";
  }
  pointer(1000, 600);
  h.desk.clipboard.script_primary("x", 77);
  capture::show_bubble(h.app);
  EXPECT_EQ(bubble->operations(),
            (std::vector<std::string>{"resize 104,46", "input 4,6 96x34 r17", "move 1012,519", "show"}));
  bubble->clear_operations();
  {
    std::lock_guard lock(bs().settings_mu);
    bs().icon = true;
  }
  pointer(1990, 50);  // under the top panel, at the right edge
  capture::show_bubble(h.app);
  EXPECT_EQ(bubble->operations(),
            (std::vector<std::string>{"resize 46,46", "input 6,6 34x34 r17", "move 1909,62", "show"}));
  EXPECT_EQ(bubble->events_named("bubble-show").back().payload, R"({"style":"icon"})");
}

TEST_F(BubbleTest, AutoHideWaitsFiveSecondsAndForThePointerToLeave) {
  bubble->script_size({124, 46});
  pointer(100, 100);
  capture::show_bubble(h.app);
  const auto shown_at = h.desk.clock.now();
  pointer(110, 60);  // on the bubble
  Clock::Monotonic hidden_at{};
  h.desk.clock.at(milliseconds(9000), [&] { pointer(800, 800); });
  // A new showing at 3 s ends the first watch; its own counts from then.
  h.desk.clock.at(milliseconds(3000), [&] {
    capture::show_bubble(h.app);  // now at (118, 6)
    pointer(130, 30);
  });
  while (run("bubble-auto-hide") > 0) {
  }
  hidden_at = h.desk.clock.now();
  EXPECT_FALSE(bs().visible.load());
  // Not 5 s after the second showing (the pointer was on it), but within a
  // check of the pointer leaving at 9 s.
  EXPECT_GE(hidden_at - shown_at, milliseconds(9000));
  EXPECT_LT(hidden_at - shown_at, milliseconds(9250));
  EXPECT_EQ(bs().generation.load(), 2u);
}

TEST_F(BubbleTest, BubbleTranslateHandsTheSelectionToThePopupOnce) {
  drag_selecting("selected words");
  triggers();
  auto first = h.invoke("bubble_translate", Json::object(), "bubble");
  auto second = h.invoke("bubble_translate", Json::object(), "bubble");
  EXPECT_EQ(first.json(), "null");
  EXPECT_EQ(second.json(), "null");
  EXPECT_FALSE(bs().visible.load());
  EXPECT_EQ(shown(),
            std::vector<std::string>{R"({"origin":"selection","text":"selected words","error":null})"});
  EXPECT_EQ(source_pid(), 77u);
}

TEST_F(BubbleTest, ListRunningAppsThroughTheDispatcher) {
  h.desk.windows.script_windows(
      {{9, 77, true, "Mousepad"}, {10, 78, true, "Notes"}, {11, 79, false, "hidden"}});
  h.desk.processes.script_executable(78, "/usr/bin/gedit");
  h.desk.processes.script_executable(79, "/usr/bin/hidden");
  EXPECT_EQ(dump_compact(h.call("list_running_apps")),
            R"([{"bundle_id":"gedit","name":"Gedit"},{"bundle_id":"mousepad","name":"Mousepad"}])");
}

}  // namespace
}  // namespace sv::testing
