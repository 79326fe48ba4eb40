#pragma once
// The X11 selections (CLIPBOARD, PRIMARY) on a thread of their own with its
// own connection and an unmapped window. The thread serves what we own (text
// and images, INCR for large data), does reads with a deadline, and counts
// owner changes (XFixes) as the selections' sequence numbers (a clipboard
// manager's take-over is no change). Other threads
// talk to it through a queue; no call waits on the event-loop thread, so a
// read made there while we own the clipboard cannot wait on itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "platform/linux/selection_types.hpp"

namespace sv::platform::linux_desktop {

class SelectionThread {
 public:
  static Result<std::unique_ptr<SelectionThread>> start(SelectionSettings settings = {});
  ~SelectionThread();
  SelectionThread(const SelectionThread&) = delete;
  SelectionThread& operator=(const SelectionThread&) = delete;

  // Converts the selection to `target` and reads at most `max_bytes`.
  Result<SelectionData, SelectionError> read(Selection which, std::string_view target, size_t max_bytes);
  // The targets the owner offers.
  Result<std::vector<std::string>, SelectionError> targets(Selection which);
  // Makes us the selection's owner with `content`; the sequence number has
  // grown when this returns.
  Status own(Selection which, SelectionContent content);
  // What we serve, while we are still the owner. `owned` may lag behind a
  // program that just took the selection; `owned_now` asks the server.
  std::shared_ptr<const SelectionContent> owned(Selection which) const;
  std::shared_ptr<const SelectionContent> owned_now(Selection which);
  // Grows at every change of the selection's owner.
  uint64_t sequence(Selection which) const;
  // Until the sequence differs from `seen` or `limit` passes.
  bool wait_for_change(Selection which, uint64_t seen, std::chrono::milliseconds limit);
  // Asks the clipboard manager (the owner of CLIPBOARD_MANAGER) to keep a
  // copy of what we own on CLIPBOARD, as our exit would drop it. True once
  // the manager says it has; false when we own nothing, no manager runs,
  // it refuses, or it does not answer within `limit`.
  bool save_clipboard(std::chrono::milliseconds limit);

 private:
  struct State;
  explicit SelectionThread(std::unique_ptr<State> state);
  void post(std::function<void()> task);
  // Runs `fn` on the thread and gives its value; none when the thread
  // does not answer.
  template <class T>
  std::optional<T> call(std::function<T()> fn);

  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace sv::platform::linux_desktop
