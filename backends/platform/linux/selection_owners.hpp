#pragma once
// The selections' owner changes, as XFixes reports them: each change grows
// the selection's sequence number, which other threads read at any time.

#include <atomic>
#include <cstdint>

#include "platform/linux/selection_context.hpp"

namespace sv::platform::linux_desktop {

class SelectionOwners {
 public:
  // Asks the server for owner-change events of both selections; fails when
  // it has no XFixes.
  Status watch(const SelectionContext& context);
  // Counts the event when it is an owner change of ours; false otherwise.
  bool handle(const SelectionContext& context, const XEvent& event);
  uint64_t sequence(Selection which) const { return sequence_[selection_index(which)].load(); }

 private:
  int event_base_ = 0;
  std::atomic<uint64_t> sequence_[2] = {1, 1};
};

}  // namespace sv::platform::linux_desktop
