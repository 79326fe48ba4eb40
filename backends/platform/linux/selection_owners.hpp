#pragma once
// The selections' owner changes, as XFixes reports them: each change grows
// the selection's sequence number, which other threads read at any time and
// may wait on. An owner that goes away is no change (nothing new was
// selected or copied), and neither is a clipboard manager taking over what
// it left: a new owner that holds CLIPBOARD_MANAGER, or one that comes
// within 500 ms of the previous owner's disconnect.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/linux/selection_context.hpp"

namespace sv::platform::linux_desktop {

inline constexpr uint32_t kTakeOverWindowMs = 500;

// Whether an owner change at server time `now` is a take-over; `last_gone`
// is the server time the previous owner went away, if it did.
bool is_take_over(std::optional<uint32_t> last_gone, uint32_t now, bool owner_is_manager);

class SelectionOwners {
 public:
  // Asks the server for owner-change events of both selections; fails when
  // it has no XFixes.
  Status watch(const SelectionContext& context);
  // Counts the event when it is an owner change of ours; false otherwise.
  bool handle(const SelectionContext& context, const XEvent& event);
  uint64_t sequence(Selection which) const { return sequence_[selection_index(which)].load(); }
  // Until the sequence differs from `seen` or `limit` passes; true when it
  // does.
  bool wait_for_change(Selection which, uint64_t seen, std::chrono::milliseconds limit);

 private:
  int event_base_ = 0;
  Atom manager_ = None;
  std::atomic<uint64_t> sequence_[2] = {1, 1};
  std::optional<uint32_t> gone_at_[2];  // the thread's own
  std::mutex mu_;
  std::condition_variable changed_;
};

}  // namespace sv::platform::linux_desktop
