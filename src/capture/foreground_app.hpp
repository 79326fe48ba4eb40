#pragma once
// The program in front when a capture starts: the popup's source process.

#include <cstdint>
#include <optional>

namespace sv::core {
class App;
}

namespace sv::capture {

// The foreground window's process id (recorded for the popup's replace).
std::optional<uint32_t> foreground_process_id(core::App& app);
// `pid` unless it is this program's own.
std::optional<uint32_t> other_program(core::App& app, std::optional<uint32_t> pid);
// The foreground window's process id unless that is this program (or there
// is no foreground window). Records the window for the popup's replace.
std::optional<uint32_t> source_process(core::App& app);
// Whether synthesized copy or paste keys must stay away from the process: a
// terminal emulator takes Ctrl+C as an interrupt of its job and Ctrl+V as a
// literal ^V. A process that cannot be told (none, pid 0, unreadable)
// counts as one.
bool is_terminal(core::App& app, std::optional<uint32_t> pid);

}  // namespace sv::capture
