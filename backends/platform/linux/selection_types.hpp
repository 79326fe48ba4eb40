#pragma once
// What the selection thread's parts pass between them and to its callers:
// which selection, the limits, what we serve and what a read gives.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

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

}  // namespace sv::platform::linux_desktop
