#pragma once
// The double-copy watcher: the same text copied twice in a row, the second
// time 90 ms to 500 ms after the first, opens the popup with it. The rule is
// a step object over the accepted clipboard changes; the watcher around it
// waits for the clipboard's sequence to move, gates, reads and fires.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.hpp"

namespace sv::core {
class App;
}

namespace sv::capture {

// Where the back end cannot wait for a change, the watcher looks this often.
inline constexpr std::chrono::milliseconds kClipboardPass{30};
inline constexpr std::chrono::milliseconds kDoubleCopyShortest{90};  // inclusive
inline constexpr std::chrono::milliseconds kDoubleCopyLongest{500};  // exclusive

class DoubleCopy {
 public:
  // An accepted change noticed at `at`, with its text (none when the read
  // failed or the text is blank). Gives the text when this change completes
  // a double copy.
  std::optional<std::string> on_change(Clock::Monotonic at, std::optional<std::string> text);
  // A change the gate turned away.
  void forget() { first_.reset(); }
  bool holding() const { return first_.has_value(); }

 private:
  struct Copy {
    std::optional<std::string> text;
    Clock::Monotonic at;
  };
  std::optional<Copy> first_;
};

class ClipboardWatcher {
 public:
  // Takes the clipboard's sequence as seen.
  explicit ClipboardWatcher(core::App& app);
  // One look at the sequence: a change is gated, read and judged, and may
  // open the popup.
  void pass();
  // Until the sequence may have moved: the back end's wait for a change,
  // else one pass's sleep.
  void wait();
  bool holding() const { return rule_.holding(); }

 private:
  core::App& app_;
  uint64_t seen_ = 0;
  DoubleCopy rule_;
};

}  // namespace sv::capture
