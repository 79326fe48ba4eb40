#pragma once
// The history commands of the main window: history_list, history_delete,
// history_clear.

namespace sv::core {
class CommandTable;
}  // namespace sv::core

namespace sv::app {

void register_history_commands(core::CommandTable& table);

}  // namespace sv::app
