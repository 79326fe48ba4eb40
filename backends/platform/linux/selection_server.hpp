#pragma once
// Our side as a selection's owner: what we put on each selection, the
// answers to other programs' requests (text in four targets, PNG bytes,
// TARGETS and TIMESTAMP, several at once through MULTIPLE) and large answers
// sent in INCR pieces.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/selection_context.hpp"

namespace sv::platform::linux_desktop {

class SelectionServer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SelectionServer(const SelectionContext& context) : c_(context) {}

  // Makes us the owner with `content` (selection thread).
  Status take(Selection which, SelectionContent content);
  // What we serve, while we are the owner as far as we know (any thread).
  std::shared_ptr<const SelectionContent> owned(int i) const;
  // The bytes and type we answer `target` with; none when we cannot.
  std::optional<std::pair<Atom, std::shared_ptr<const std::string>>> convert(const SelectionContent& content,
                                                                             Atom target, int i) const;

  // Events (selection thread).
  void serve(const XSelectionRequestEvent& request);
  void on_clear(const XSelectionClearEvent& event);
  // A property change on another program's window: a requestor taking an
  // INCR piece.
  void on_requestor_property(const XPropertyEvent& event);
  // Drops the INCR sends whose requestor stopped taking pieces.
  void expire(Clock::time_point now);
  std::optional<Clock::time_point> next_deadline() const;

 private:
  struct Send {
    ::Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    bool finished = false;  // the closing empty piece is out
    Clock::time_point deadline;
  };

  Time server_time();
  bool serve_multiple(const SelectionContent& content, int i, ::Window requestor, Atom property);
  void put(::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data);
  void send_next(::Window requestor, Atom property);
  void stop_watching(::Window requestor, const Send* leaving);

  const SelectionContext& c_;
  mutable std::mutex owned_mu_;
  std::shared_ptr<const SelectionContent> owned_[2];
  Time own_time_[2] = {CurrentTime, CurrentTime};
  std::vector<Send> sends_;
};

}  // namespace sv::platform::linux_desktop
