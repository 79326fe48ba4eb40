#pragma once
// Whether a process is a terminal emulator, told by what it holds rather
// than by its name: it, or a process below it, has a pseudo-terminal master
// open (/dev/ptmx or /dev/pts/ptmx, device 5:2).

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace sv::platform::linux_desktop {

// `proc` is the proc file system's mount ("/proc"; tests pass a tree of
// their own). Fails when the process does not exist or the descriptors of
// it or of a process below it cannot be read.
Result<bool> holds_pseudo_terminal_master(const std::string& proc, uint32_t pid);

}  // namespace sv::platform::linux_desktop
