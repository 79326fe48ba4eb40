#pragma once
// The program's command list: every floor's modules add their commands.

#include "core/commands.hpp"

namespace sv::app {

// The program's whole command table (every module adds its commands).
const core::CommandTable& command_table();

}  // namespace sv::app
