#pragma once
// Reads of other programs' selections, one at a time in the order asked:
// the conversion request, its answer in one property or in INCR pieces, and
// the read limits. A read of a selection we own is answered from what we
// serve, without a round trip through the server.

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/selection_context.hpp"

namespace sv::platform::linux_desktop {

using SelectionReadResult = Result<SelectionData, SelectionError>;

struct SelectionRead {
  Selection which = Selection::Clipboard;
  Atom target = None;
  size_t max_bytes = 0;
  // The answer goes to `then` when it is set (the thread's own reads), else
  // to `done`.
  std::promise<SelectionReadResult> done;
  std::function<void(const SelectionRead&, SelectionReadResult)> then;

  // The owner asked, once the read starts (selection thread).
  ::Window owner = None;

  // Set once the read is sent (selection thread).
  bool started = false;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::steady_clock::time_point last_deadline;  // for all INCR pieces together
  bool incr = false;
  Atom property = None;
  Atom type = None;  // of the INCR pieces
  std::string data;
};

class SelectionReader {
 public:
  using Clock = std::chrono::steady_clock;
  // Answers a read of a selection our window owns.
  using OwnRead = std::function<SelectionReadResult(const SelectionRead&)>;
  // Told of every answer before the asker gets it.
  using Observe = std::function<void(const SelectionRead&, const SelectionReadResult&)>;

  SelectionReader(const SelectionContext& context, OwnRead own_read, Observe observe = {})
      : c_(context), own_read_(std::move(own_read)), observe_(std::move(observe)) {}

  void queue(std::shared_ptr<SelectionRead> read) { reads_.push_back(std::move(read)); }
  // Sends the next waiting read, answering at once those that need no
  // round trip.
  void start_next();
  // The reply to our conversion request.
  void on_selection_notify(const XSelectionEvent& event);
  // A property change on our own window: an INCR piece.
  void on_own_property(const XPropertyEvent& event);
  // Ends the current read as busy when its time is up.
  void expire(Clock::time_point now);
  std::optional<Clock::time_point> next_deadline() const;
  // Answers every read still waiting with `text` (the thread stops).
  void fail_all(const std::string& text);

 private:
  SelectionRead* active();
  void finish(SelectionReadResult result);
  SelectionReadResult complete(const SelectionRead& read, Atom type, std::string bytes) const;

  static void deliver(SelectionRead& read, SelectionReadResult result);

  const SelectionContext& c_;
  OwnRead own_read_;
  Observe observe_;
  std::deque<std::shared_ptr<SelectionRead>> reads_;
  int next_property_ = 0;
};

}  // namespace sv::platform::linux_desktop
