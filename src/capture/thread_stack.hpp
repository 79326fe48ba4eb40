#pragma once

#include <cstddef>

namespace sv::capture {

// The stack of every capture, popup and watcher thread.
inline constexpr size_t kThreadStack = size_t{2} << 20;

}  // namespace sv::capture
