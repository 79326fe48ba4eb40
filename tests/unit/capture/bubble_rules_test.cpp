// The bubble's pure rules: presses and releases, the keyboard-idle tracker,
// size, placement, the pointer over it, the auto-hide and the text checks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "capture/bubble_watcher.hpp"
#include "capture/bubble_window.hpp"
#include "capture/keyboard_idle.hpp"

namespace sv::capture {

namespace {

using platform::PointerPosition;
using platform::Position;
using platform::Rect;
using platform::Size;
using std::chrono::milliseconds;

const Clock::Monotonic t0{std::chrono::hours(1)};

struct Click {
  int press_ms;
  PointerPosition from;
  int release_ms;
  std::optional<PointerPosition> to;  // none: unreadable at the release
  bool over_bubble = false;
  bool enabled = true;
};

TEST(BubblePresses, DragsAndQuickPressesTrigger) {
  struct Case {
    const char* name;
    std::vector<Click> clicks;
    std::vector<bool> triggers;
  };
  const PointerPosition o{100, 100};
  const Case cases[] = {
      {"a drag of 6.0 px", {{0, o, 300, PointerPosition{106, 100}}}, {true}},
      {"a diagonal of 5.94 px", {{0, o, 300, PointerPosition{104.2, 95.8}}}, {false}},
      {"a diagonal of 10 px", {{0, o, 300, PointerPosition{94, 108}}}, {true}},
      {"a drag of 5.9 px", {{0, o, 300, PointerPosition{105.9, 100}}}, {false}},
      {"the first click is never quick", {{0, o, 50, o}}, {false}},
      {"a second press 400 ms after the release", {{0, o, 50, o}, {450, o, 500, o}}, {false, true}},
      {"a second press 401 ms after the release", {{0, o, 50, o}, {451, o, 500, o}}, {false, false}},
      {"a triple click", {{0, o, 50, o}, {150, o, 200, o}, {300, o, 350, o}}, {false, true, true}},
      {"a press before the last release counts as quick", {{0, o, 50, o}, {40, o, 100, o}}, {false, true}},
      {"a press on the bubble never triggers", {{0, o, 300, PointerPosition{400, 400}, true}}, {false}},
      {"off: no trigger, but the release still counts",
       {{0, o, 50, o, false, false}, {200, o, 250, o}},
       {false, true}},
      {"an unreadable pointer drops the press, the release still counts",
       {{0, o, 50, std::nullopt}, {200, o, 250, o}},
       {false, true}},
  };
  for (const auto& c : cases) {
    PressTracker tracker;
    std::vector<bool> got;
    for (const auto& k : c.clicks) {
      tracker.press(t0 + milliseconds(k.press_ms), k.from, k.over_bubble);
      EXPECT_TRUE(tracker.holding());
      got.push_back(tracker.release(t0 + milliseconds(k.release_ms), k.to, k.enabled));
      EXPECT_FALSE(tracker.holding());
    }
    EXPECT_EQ(got, c.triggers) << c.name;
  }
}

TEST(KeyboardIdleTracker, CountsInputsThatNeitherMovedThePointerNorCameWithAButton) {
  KeyboardIdle idle;
  const Position p{10, 10};
  // Nothing seen yet.
  EXPECT_EQ(idle.sample(1000, p, false, 1000), kNoKeyboardInput);
  // A new input with the pointer where it was: a key.
  EXPECT_DOUBLE_EQ(idle.sample(1500, p, false, 1550), 0.05);
  // The pointer moved with the new input: not a key; the old key ages.
  EXPECT_DOUBLE_EQ(idle.sample(2000, Position{20, 10}, false, 2500), 1.0);
  // A new input with a button held: not a key.
  EXPECT_DOUBLE_EQ(idle.sample(2600, Position{20, 10}, true, 2600), 1.1);
  // The same input read against another clock, 2 ms off either way.
  EXPECT_DOUBLE_EQ(idle.sample(2602, Position{20, 10}, false, 2700), 1.2);
  EXPECT_DOUBLE_EQ(idle.sample(2600, Position{20, 10}, false, 2700), 1.2);
  // A failed read says nothing and changes nothing.
  EXPECT_EQ(idle.sample(std::nullopt, p, false, 3000), kNoKeyboardInput);
  EXPECT_EQ(idle.sample(3000, std::nullopt, false, 3000), kNoKeyboardInput);
  EXPECT_DOUBLE_EQ(idle.sample(2600, Position{20, 10}, false, 3500), 2.0);
}

TEST(KeyboardIdleTracker, WrapsWithTheTickCounter) {
  KeyboardIdle idle;
  const Position p{0, 0};
  idle.sample(0xFFFFFF00u, p, false, 0xFFFFFF00u);
  idle.sample(0xFFFFFFF0u, p, false, 0xFFFFFFF0u);  // a key 16 ms before the wrap
  EXPECT_DOUBLE_EQ(idle.sample(0xFFFFFFF0u, p, false, 1000), (1000.0 + 16) / 1000.0);
}

TEST(BubbleWindowRules, WidthByStyleAndLocale) {
  EXPECT_EQ(bubble_width(false, "vi"), 104);
  EXPECT_EQ(bubble_width(false, "en"), 124);
  EXPECT_EQ(bubble_width(false, "vi-VN"), 124);
  EXPECT_EQ(bubble_width(true, "vi"), 46);
  EXPECT_EQ(bubble_width(true, "en"), 46);
  EXPECT_EQ(dump_compact(bubble_payload_json(true)), R"({"style":"icon"})");
  EXPECT_EQ(dump_compact(bubble_payload_json(false)), R"({"style":"text"})");
}

TEST(BubbleWindowRules, Placement) {
  struct Case {
    const char* name;
    PointerPosition pointer;
    double scale;
    double width;
    std::optional<Rect> area;
    Position expected;
  };
  const Rect area{0, 0, 1920, 1040};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"scale 1.5 in the middle", {1000, 600}, 1.5, 124, area, {1012, 519}},
      {"scale 1 in the middle", {1000, 600}, 1, 104, area, {1008, 546}},
      {"53 px below the top: below the pointer", {500, 53}, 1, 104, area, {508, 61}},
      {"54 px below the top: above", {500, 54}, 1, 104, area, {508, 0}},
      {"under a top panel", {500, 60}, 1, 104, Rect{0, 40, 1920, 1000}, {508, 68}},
      {"near the right edge: left of the pointer", {1850, 600}, 1, 124, area, {1718, 546}},
      {"right edge exactly met stays right", {1788, 600}, 1, 124, area, {1796, 546}},
      {"left of the pointer, never left of the area", {100, 600}, 1, 124, Rect{0, 0, 200, 1040}, {0, 546}},
      {"no monitor: unclamped", {-5, 10}, 1, 46, std::nullopt, {3, -44}},
      {"halves away from zero", {0.5, 100.5}, 1, 46, std::nullopt, {9, 47}},
      {"NaN gives 0", {nan, nan}, 1, 46, std::nullopt, {0, 0}},
      {"saturated",
       {1e12, -1e12},
       1,
       46,
       std::nullopt,
       {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bubble_position(c.pointer, c.scale, c.width, c.area), c.expected) << c.name;
}

TEST(BubbleWindowRules, PointerOverCountsTheEdges) {
  const Position at{100, 200};
  const Size size{46, 46};
  EXPECT_TRUE(point_over({100, 200}, at, size));
  EXPECT_TRUE(point_over({146, 246}, at, size));
  EXPECT_FALSE(point_over({146.5, 220}, at, size));
  EXPECT_FALSE(point_over({120, 199.9}, at, size));
}

TEST(BubbleWindowRules, AutoHideAfterFiveSecondsOffThePointer) {
  EXPECT_FALSE(auto_hide_due(t0, t0 + milliseconds(4999), false));
  EXPECT_TRUE(auto_hide_due(t0, t0 + milliseconds(5000), false));
  EXPECT_FALSE(auto_hide_due(t0, t0 + milliseconds(60000), true));
}

TEST(BubbleTriggerRules, SelectionAndExclusion) {
  EXPECT_TRUE(selection_fits(std::string(5000, 'a')));
  EXPECT_FALSE(selection_fits(std::string(5001, 'a')));
  std::string vi;
  for (int i = 0; i < 5000; ++i) vi += "ệ";  // 3 bytes each
  EXPECT_TRUE(selection_fits(vi));
  EXPECT_FALSE(selection_fits(vi + " "));
  EXPECT_FALSE(selection_fits(" \n\t\u3000"));
  EXPECT_FALSE(selection_fits(""));
  // More bytes than the read takes are always too many characters.
  EXPECT_GT(kBubbleReadBytes, 4 * kBubbleMaxChars);

  const std::vector<std::string> excluded = {"xterm", "Firefox-esr", "code "};
  EXPECT_TRUE(is_excluded(excluded, "xterm"));
  EXPECT_FALSE(is_excluded(excluded, "xterm2"));
  EXPECT_FALSE(is_excluded(excluded, "firefox-esr"));  // an entry with a capital matches nothing
  EXPECT_FALSE(is_excluded(excluded, "code"));
}

}  // namespace
}  // namespace sv::capture
