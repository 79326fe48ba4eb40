#pragma once
// The selections' owner changes, as XFixes reports them: each change grows
// the selection's sequence number, which other threads read at any time and
// may wait on. An owner that goes away is no change (nothing new was
// selected or copied), and neither is a clipboard manager taking CLIPBOARD
// over: a new owner that holds CLIPBOARD_MANAGER, or one that comes within
// 500 ms of the previous owner's disconnect and offers the very text that
// owner held (as far as we had read it). PRIMARY has no managers: every new
// owner there is a new selection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/selection_context.hpp"
#include "platform/linux/selection_reader.hpp"

namespace sv::platform::linux_desktop {

inline constexpr uint32_t kTakeOverWindowMs = 500;
// A longer text read from an owner is not kept to compare with a take-over.
inline constexpr size_t kLostTextLimit = 1u << 20;

// What a new owner of a selection means.
enum class OwnerChange {
  Counts,    // a new selection or copy
  TakeOver,  // a clipboard manager keeping what was there
  AskText,   // a take-over if it offers the text that was lost: read it first
};

struct OwnerChangeFacts {
  bool clipboard = false;   // CLIPBOARD (else PRIMARY)
  bool ours = false;        // our own write
  bool by_manager = false;  // the new owner holds CLIPBOARD_MANAGER
  // Server times (milliseconds that wrap at 2^32): now, and when the
  // previous owner went away, if it did.
  uint32_t now = 0;
  std::optional<uint32_t> lost_at;
  bool lost_text_known = false;  // we had read the text the lost owner held
};

OwnerChange classify_owner_change(const OwnerChangeFacts& facts);

class SelectionOwners {
 public:
  // Asks the server for owner-change events of both selections; fails when
  // it has no XFixes.
  Status watch(const SelectionContext& context);
  // Counts the event when it is an owner change of ours; false otherwise.
  // A change that needs the new owner's text to be told queues a read on
  // `reader` and counts (or not) when it is answered.
  bool handle(const SelectionContext& context, const XEvent& event, SelectionReader& reader);
  // A read of another program's selection ended: its text is what a
  // manager would keep when that owner quits.
  void on_read(const SelectionContext& context, const SelectionRead& read, const SelectionReadResult& result);
  uint64_t sequence(Selection which) const { return sequence_[selection_index(which)].load(); }
  // Until the sequence differs from `seen` or `limit` passes; true when it
  // does.
  bool wait_for_change(Selection which, uint64_t seen, std::chrono::milliseconds limit);

 private:
  void count(int i);

  int event_base_ = 0;
  Atom manager_ = None;
  std::atomic<uint64_t> sequence_[2] = {1, 1};
  // CLIPBOARD's owner and the text we read from it; when it went away,
  // when and with what text (the thread's own).
  ::Window owner_ = None;
  std::optional<std::string> held_text_;
  std::optional<uint32_t> lost_at_;
  std::optional<std::string> lost_text_;
  std::mutex mu_;
  std::condition_variable changed_;
};

}  // namespace sv::platform::linux_desktop
