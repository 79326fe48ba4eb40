// The double-copy rule over sequences of accepted clipboard changes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/double_copy_watcher.hpp"

namespace sv::capture {
namespace {

struct Change {
  int at_ms;
  std::optional<std::string> text;  // none: unreadable or blank
};

struct RuleCase {
  const char* name;
  std::vector<Change> changes;
  // The change (index) that fires, with its text; -1: none fires.
  std::vector<int> fires;
};

TEST(DoubleCopy, FiresOnTheSameTextTwiceWithinTheWindow) {
  const RuleCase cases[] = {
      {"200 ms apart", {{0, "word"}, {200, "word"}}, {1}},
      {"600 ms apart, then a third 200 ms later", {{0, "word"}, {600, "word"}, {800, "word"}}, {2}},
      {"a change under 90 ms folds into the first copy", {{0, "word"}, {60, "word"}, {200, "word"}}, {2}},
      {"a folded change does not move the first moment", {{0, "word"}, {60, "word"}, {499, "word"}}, {2}},
      {"exactly 90 ms fires", {{0, "a"}, {90, "a"}}, {1}},
      {"89 ms folds", {{0, "a"}, {89, "a"}}, {}},
      {"exactly 500 ms does not fire", {{0, "a"}, {500, "a"}}, {}},
      {"499 ms fires", {{0, "a"}, {499, "a"}}, {1}},
      {"abc then abc and a space", {{0, "abc"}, {200, "abc "}}, {}},
      {"case differs", {{0, "Abc"}, {200, "abc"}}, {}},
      {"a failed read cannot fire", {{0, std::nullopt}, {200, std::nullopt}}, {}},
      {"a failed read held cannot lead to a firing", {{0, std::nullopt}, {200, "a"}}, {}},
      {"a failed read replaces the held copy", {{0, "a"}, {100, std::nullopt}, {300, "a"}}, {}},
      {"a different text starts again", {{0, "a"}, {200, "b"}, {400, "b"}}, {2}},
      {"after a firing the next copy starts afresh", {{0, "a"}, {200, "a"}, {400, "a"}, {600, "a"}}, {1, 3}},
  };
  for (const auto& c : cases) {
    DoubleCopy rule;
    const Clock::Monotonic t0{std::chrono::hours(1)};
    std::vector<int> fired;
    for (size_t i = 0; i < c.changes.size(); ++i) {
      auto fire = rule.on_change(t0 + std::chrono::milliseconds(c.changes[i].at_ms), c.changes[i].text);
      if (fire) {
        fired.push_back(static_cast<int>(i));
        EXPECT_EQ(*fire, *c.changes[i].text) << c.name;
      }
    }
    EXPECT_EQ(fired, c.fires) << c.name;
  }
}

TEST(DoubleCopy, ForgettingEmptiesTheHeldCopy) {
  DoubleCopy rule;
  const Clock::Monotonic t0{std::chrono::hours(1)};
  EXPECT_FALSE(rule.on_change(t0, "a"));
  rule.forget();
  EXPECT_FALSE(rule.holding());
  EXPECT_FALSE(rule.on_change(t0 + std::chrono::milliseconds(200), "a"));
  EXPECT_TRUE(rule.on_change(t0 + std::chrono::milliseconds(400), "a"));
}

}  // namespace
}  // namespace sv::capture
