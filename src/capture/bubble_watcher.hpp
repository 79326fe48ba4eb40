#pragma once
// The bubble watcher: a press and release of the left or right button that
// drags at least 6 px, or comes within 400 ms of the last release (a double
// or triple click), starts a trigger thread; after the user's delay it
// checks that nothing else happened, reads the new PRIMARY selection and
// shows the bubble. The watcher also hides the bubble at a press outside it
// and at typing.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "platform/geometry.hpp"

namespace sv::core {
class App;
}

namespace sv::capture {

// Where the back end cannot wait for input, the watcher looks this often.
inline constexpr std::chrono::milliseconds kBubblePass{25};
inline constexpr std::chrono::milliseconds kQuickPress{400};  // inclusive
inline constexpr double kDragDistance = 6.0;                  // physical pixels, inclusive
inline constexpr double kTypingIdle = 0.1;                    // seconds
inline constexpr size_t kBubbleMaxChars = 5000;
// How long a trigger waits for the selecting program to take PRIMARY.
inline constexpr std::chrono::milliseconds kSelectionGrace{100};
inline constexpr std::chrono::milliseconds kSelectionPoll{10};
// More UTF-8 bytes than this always hold more than kBubbleMaxChars
// characters, so a read stops there.
inline constexpr size_t kBubbleReadBytes = 4 * kBubbleMaxChars + 1;

// The press and release rules.
class PressTracker {
 public:
  bool holding() const { return press_.has_value(); }
  // A press began at `now` with the pointer at `at`, over the bubble or not.
  void press(Clock::Monotonic now, platform::PointerPosition at, bool over_bubble);
  // The buttons went up at `now` with the pointer at `at` (none when
  // unreadable). True when the release triggers.
  bool release(Clock::Monotonic now, std::optional<platform::PointerPosition> at, bool enabled);

 private:
  struct Press {
    Clock::Monotonic at;
    platform::PointerPosition pointer;
    bool over_bubble = false;
  };
  std::optional<Press> press_;
  std::optional<Clock::Monotonic> last_release_;
};

// Whether a selection may be offered: not blank, at most 5000 characters.
bool selection_fits(std::string_view text);
// Exact bytes: no case folding, no trimming, no patterns.
bool is_excluded(const std::vector<std::string>& excluded, std::string_view exe_name);

// Seconds since the last keyboard input (see keyboard_idle.hpp). With
// `buttons_moved`, a button went down or up since the last look, so new
// input is that button's, even when it is up again.
double keyboard_idle_seconds(core::App& app, bool buttons_moved = false);

// The presses a watcher has seen, counted; a trigger reads it.
using PressCount = std::atomic<uint64_t>;

class BubbleWatcher {
 public:
  explicit BubbleWatcher(core::App& app);
  // One look at the buttons; may hide the bubble or start a trigger.
  void pass();
  // Until input may have changed: the back end's wait for input, else one
  // pass's sleep.
  void wait();
  bool holding() const { return tracker_.holding(); }

 private:
  // At `where` when the desktop told where the event happened, else where
  // the pointer is now.
  void press(Clock::Monotonic at, std::optional<platform::PointerPosition> where = std::nullopt);
  void release(Clock::Monotonic at, bool enabled,
               std::optional<platform::PointerPosition> where = std::nullopt);

  core::App& app_;
  PressTracker tracker_;
  uint32_t buttons_ = 0;  // held, as the last pass left them
  uint64_t primary_at_press_ = 0;
  std::shared_ptr<PressCount> presses_ = std::make_shared<PressCount>(0);
  // PRIMARY's sequence at the last pass without a press, or at the start:
  // a press seen late (or a tap seen after its release) may come after the
  // program took it, the first one too.
  uint64_t primary_before_;
};

// The body of one trigger thread: the release at `released`, PRIMARY's
// sequence when its press began, and the watcher's press count with its
// value at the release (none: not looked at).
void bubble_trigger(core::App& app, std::chrono::milliseconds delay, Clock::Monotonic released,
                    uint64_t primary_at_press, std::shared_ptr<const PressCount> presses = nullptr,
                    uint64_t presses_at_release = 0);

}  // namespace sv::capture
