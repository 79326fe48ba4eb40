// Where the popup goes relative to the pointer and the work area.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/popup_window.hpp"

namespace sv::capture {
namespace {

using platform::PointerPosition;
using platform::Position;
using platform::Rect;
using platform::Size;

struct PlacementCase {
  const char* name;
  PointerPosition pointer;
  std::optional<Rect> area;
  Position expected;
};

constexpr Size kPopup{400, 252};
constexpr Rect kFullHd{0, 0, 1920, 1040};

TEST(PopupPosition, NextToThePointerWithinTheWorkArea) {
  const PlacementCase cases[] = {
      {"room on both sides", {1000, 500}, kFullHd, {1006, 510}},
      {"bottom right corner flips left and up", {1700, 900}, kFullHd, {1294, 638}},
      {"far edge exactly on the right edge stays right", {1514, 500}, kFullHd, {1520, 510}},
      {"far edge exactly on the bottom edge stays below", {100, 778}, kFullHd, {106, 788}},
      {"flipped past the left edge is held at it", {100, 100}, Rect{0, 0, 450, 800}, {0, 110}},
      {"pointer on a top panel", {50, 5}, Rect{0, 40, 1920, 1040}, {56, 40}},
      {"second monitor to the right", {2000, 300}, Rect{1920, 0, 2560, 1400}, {2006, 310}},
      {"second monitor, its right edge", {4400, 300}, Rect{1920, 0, 2560, 1400}, {3994, 310}},
      {"monitor left of the primary", {-1900, 1000}, Rect{-1920, 0, 1920, 1040}, {-1894, 738}},
      {"no area: unclamped", {1900, 1070}, std::nullopt, {1906, 1080}},
      {"halves round away from zero", {0.5, -20.5}, std::nullopt, {7, -11}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(popup_position(c.pointer, kPopup, c.area), c.expected) << c.name;
  }
}

TEST(PopupPosition, CoordinatesOutsideTheIntegerRangeSaturate) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr int32_t max = std::numeric_limits<int32_t>::max();
  constexpr int32_t min = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(popup_position({nan, nan}, kPopup, std::nullopt), (Position{0, 0}));
  EXPECT_EQ(popup_position({1e12, -1e12}, kPopup, std::nullopt), (Position{max, min}));
  EXPECT_EQ(popup_position({inf, -inf}, kPopup, std::nullopt), (Position{max, min}));
  // A pointer far outside the area flips, then the near edge holds.
  EXPECT_EQ(popup_position({1e12, 1e12}, kPopup, kFullHd), (Position{max, max}));

  EXPECT_EQ(round_to_pixel(-2.5), -3);
  EXPECT_EQ(round_to_pixel(2.4999), 2);
  EXPECT_EQ(truncate_to_pixel(-2.9), -2);
  EXPECT_EQ(truncate_to_pixel(nan), 0);
  EXPECT_EQ(truncate_to_pixel(3e9), max);
}

}  // namespace
}  // namespace sv::capture
