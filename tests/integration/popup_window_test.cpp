// The popup window: placement, the two-step show, the Escape grab and the
// outside-click watch.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/popup_window.hpp"
#include "integration/popup_fixture.hpp"

namespace sv::capture {

namespace {

using namespace std::chrono_literals;
using platform::Monitor;
using platform::Position;
using platform::Rect;
using testing::PopupTest;

const PopupPayload kHello{PopupOrigin::Selection, "hello", std::nullopt};

TEST_F(PopupTest, PlacedNextToThePointerOnTheMonitorUnderIt) {
  // The standard monitor (work area 1920x1040) and, right of it, one at
  // twice the scale: placement is in physical pixels throughout, so the
  // popup's physical size is what counts there.
  const Monitor hidpi{Rect{1920, 0, 2560, 1440}, Rect{1920, 0, 2560, 1400}, 2.0};
  h.desk.screens.script_monitors({platform::memory::standard_monitor(), hidpi});
  struct Case {
    const char* where;
    platform::PointerPosition pointer;
    platform::Size size;
    Position expected;
  };
  const Case cases[] = {
      {"left edge", {0, 500}, {400, 300}, {6, 510}},
      {"right edge", {1919, 500}, {400, 300}, {1513, 510}},
      {"top edge", {800, 0}, {400, 300}, {806, 10}},
      {"above the bottom panel", {800, 1039}, {400, 300}, {806, 729}},
      {"on the bottom panel", {1900, 1070}, {400, 300}, {1494, 760}},
      {"second monitor", {2000, 100}, {800, 504}, {2006, 110}},
      {"second monitor, bottom right", {4400, 1300}, {800, 504}, {3594, 786}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    h.desk.input.script_pointer(c.pointer);
    popup->script_size(c.size);
    show_popup(h.app, kHello, std::nullopt);
    EXPECT_EQ(popup->position(), c.expected);
  }

  // A pointer on no monitor: the area of the monitor nearest the popup.
  popup->script_monitor(hidpi);
  h.desk.input.script_pointer(platform::PointerPosition{1500, 1500});
  popup->script_size({800, 504});
  show_popup(h.app, kHello, std::nullopt);
  EXPECT_EQ(popup->position(), (Position{1920, 986}));
  // Nothing to go by: the window keeps its place.
  h.desk.input.script_pointer(std::nullopt);
  show_popup(h.app, kHello, std::nullopt);
  EXPECT_EQ(popup->position(), (Position{1920, 986}));
}

// Two captures that end at once (a watcher's and the shortcut's): the
// content the view is told of last, the one it takes and the program a
// replace pastes into always belong to the same capture.
TEST_F(PopupTest, TwoCapturesAtOnceKeepEachTextWithItsOwnSource) {
  const std::string editor = R"({"origin":"clipboard","text":"from the editor","error":null})";
  const std::string browser = R"({"origin":"selection","text":"from the browser","error":null})";
  for (int round = 0; round < 300; ++round) {
    std::atomic<int> ready{0};
    auto capture = [&](PopupPayload payload, uint32_t pid) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      show_popup(h.app, payload, pid);
    };
    std::thread a(capture, PopupPayload{PopupOrigin::Clipboard, "from the editor", std::nullopt}, 900u);
    std::thread b(capture, PopupPayload{PopupOrigin::Selection, "from the browser", std::nullopt}, 901u);
    a.join();
    b.join();
    const auto told = shown();
    ASSERT_EQ(told.size(), 2u);
    const bool from_editor = told.back() == editor;
    ASSERT_TRUE(from_editor || told.back() == browser) << told.back();
    ASSERT_EQ(source_pid(), std::optional<uint32_t>(from_editor ? 900 : 901)) << "round " << round;
    ASSERT_EQ(h.call("popup_take_pending")["text"], from_editor ? "from the editor" : "from the browser")
        << "round " << round;
    run("popup-fallback");
    popup->clear_events();
  }
}

TEST_F(PopupTest, ShowAnnouncesThenTheFallbackPresentsWhatTheViewDidNotTake) {
  show_popup(h.app, kHello, 900u);
  EXPECT_EQ(shown(), (std::vector<std::string>{R"({"origin":"selection","text":"hello","error":null})"}));
  EXPECT_FALSE(popup->visible());
  EXPECT_EQ(source_pid(), std::optional<uint32_t>(900));

  // The view took the payload: the fallback finds nothing to present.
  EXPECT_EQ(h.call("popup_take_pending")["text"], "hello");
  const auto before = h.desk.clock.slept();
  EXPECT_EQ(run("popup-fallback"), 1u);
  EXPECT_EQ(h.desk.clock.slept() - before, 400ms);
  EXPECT_FALSE(popup->visible());

  // The view never asks: 400 ms later the popup shows itself.
  show_popup(h.app, kHello, std::nullopt);
  EXPECT_EQ(source_pid(), std::nullopt);
  EXPECT_EQ(run("popup-fallback"), 1u);
  EXPECT_TRUE(popup->visible());
  EXPECT_TRUE(popup->focused());
  EXPECT_TRUE(state().visible.load());
  EXPECT_TRUE(escape_grabbed());
  EXPECT_EQ(h.call("popup_take_pending"), Json(nullptr));
}

TEST_F(PopupTest, NewContentArrivesUnpinnedAndHideAlwaysAnnounces) {
  present_popup(h.app);
  EXPECT_EQ(h.desk.system.spawned_names().back(), "popup-watch");
  h.call("popup_set_pinned", {{"pinned", true}});
  EXPECT_FALSE(escape_grabbed());

  show_popup(h.app, kHello, std::nullopt);
  EXPECT_FALSE(state().pinned.load());
  present_popup(h.app);
  EXPECT_TRUE(escape_grabbed());
  // The watch still runs: no second one.
  EXPECT_EQ(h.desk.system.spawned_names().back(), "popup-fallback");

  hide_popup(h.app);
  hide_popup(h.app);
  EXPECT_EQ(popup->events_named("popup-hidden").size(), 2u);
  EXPECT_FALSE(escape_grabbed());
  {
    std::lock_guard lock(state().content_mu);
    EXPECT_FALSE(state().content.pending.has_value());
  }
}

struct OutsideClick : PopupTest {
  // The popup shown at (100, 100), 400x300; the watch thread queued.
  void SetUp() override {
    PopupTest::SetUp();
    (void)popup->set_outer_position({100, 100});
    popup->script_size({400, 300});
    present_popup(h.app);
  }
  // Runs the watch: the pointer at `at`, the buttons at `buttons` from 100 ms
  // on; the popup is hidden at 400 ms if nothing hid it before.
  bool hidden_by_click(platform::PointerPosition at, uint32_t buttons) {
    h.desk.input.script_pointer(at);
    h.desk.clock.at(100ms, [&, buttons] { h.desk.input.script_buttons(buttons); });
    h.desk.clock.at(400ms, [&] {
      if (state().visible.load()) hide_popup(h.app);
    });
    const auto start = h.desk.clock.slept();
    EXPECT_EQ(run("popup-watch"), 1u);
    EXPECT_FALSE(state().watching.load());
    const bool early = h.desk.clock.slept() - start < 400ms;
    h.desk.clock.advance(400ms);  // past this case's own dismissal
    h.desk.input.script_buttons(0);
    return early;
  }
};

TEST_F(OutsideClick, FreshPressOutsideHides) {
  EXPECT_TRUE(hidden_by_click({50, 50}, platform::kLeftButton));
  EXPECT_FALSE(popup->visible());
  EXPECT_FALSE(escape_grabbed());
  present_popup(h.app);
  EXPECT_TRUE(hidden_by_click({600, 450}, platform::kRightButton));
}

TEST_F(OutsideClick, NoHidingInsideOnTheBorderPinnedOrWithTheMiddleButton) {
  EXPECT_FALSE(hidden_by_click({300, 200}, platform::kLeftButton));
  present_popup(h.app);
  EXPECT_FALSE(hidden_by_click({500, 400}, platform::kLeftButton));  // the far corner
  present_popup(h.app);
  EXPECT_FALSE(hidden_by_click({50, 50}, platform::kMiddleButton));
  present_popup(h.app);
  state().pinned.store(true);
  EXPECT_FALSE(hidden_by_click({50, 50}, platform::kLeftButton));
}

TEST_F(OutsideClick, AButtonHeldWhenTheWatchStartsCountsOnlyWhenPressedAgain) {
  h.desk.input.script_pointer(platform::PointerPosition{50, 50});
  h.desk.input.script_buttons(platform::kLeftButton);
  h.desk.clock.at(200ms, [&] { h.desk.input.script_buttons(0); });
  h.desk.clock.at(300ms, [&] { h.desk.input.script_buttons(platform::kLeftButton); });
  h.desk.clock.at(1s, [&] { hide_popup(h.app); });
  const auto start = h.desk.clock.slept();
  EXPECT_EQ(run("popup-watch"), 1u);
  // Hidden by the second press, within one pass of it.
  EXPECT_GE(h.desk.clock.slept() - start, 300ms);
  EXPECT_LE(h.desk.clock.slept() - start, 340ms);
}

}  // namespace
}  // namespace sv::capture
