#pragma once
// One-line messages on the standard error stream. These are the program's
// reports of failures nobody else can report ("Không mở được lịch sử: ...").
// They never carry command arguments, keys or tokens.

#include <functional>
#include <string_view>

namespace sv::log {

// Writes `text` and a line break as one write to standard error (or to the
// sink tests installed).
void line(std::string_view text);

// Replaces where lines go; an empty function restores standard error.
// Returns the previous sink. Used by tests and by the memory back end.
using Sink = std::function<void(std::string_view)>;
Sink set_sink(Sink sink);

}  // namespace sv::log
