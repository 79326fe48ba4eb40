#pragma once
// The X11 selections (CLIPBOARD, PRIMARY) on a thread of their own with its
// own connection and an unmapped window. The thread serves what we own (text
// and images, INCR for large data), does reads with a deadline, and counts
// owner changes (XFixes) as the selections' sequence numbers. Other threads
// talk to it through a queue; no call waits on the event-loop thread, so a
// read made there while we own the clipboard cannot wait on itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

enum class Selection { Clipboard = 0, Primary = 1 };

struct SelectionSettings {
  // The owner's first answer, and each INCR piece after it. A time-out
  // reads as "busy".
  std::chrono::milliseconds read_limit{300};
  // A large answer in INCR pieces may take longer while each piece comes
  // within `read_limit`, but never longer than this in all.
  std::chrono::milliseconds incr_read_limit{3000};
  // A requestor that stops taking our INCR pieces is dropped after this.
  std::chrono::milliseconds send_limit{10000};
  // Data above this goes out in INCR pieces of this size; 0: from the
  // server's largest request.
  size_t incr_threshold = 0;
};

// What we put on a selection. Text is served as UTF8_STRING,
// text/plain;charset=utf-8, TEXT and STRING; PNG bytes as image/png.
struct SelectionContent {
  std::optional<std::string> text;
  std::optional<std::string> png;
  std::optional<RgbaImage> image;  // the decoded PNG, for our own reads
};

struct SelectionData {
  std::string type;  // the atom name the owner gave ("UTF8_STRING", "INCR" never)
  std::string bytes;
};

struct SelectionError {
  enum class Kind {
    NoOwner,  // nobody owns the selection
    Refused,  // the owner has no such target
    Busy,     // no complete answer within the read limit
    TooLarge,
    Failed,
  };
  Kind kind = Kind::Failed;
  std::string text;
};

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
