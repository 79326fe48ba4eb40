#pragma once
// The history commands of the main window: history_list, history_delete,
// history_clear.

namespace sv::app {

class CommandTable;

void register_history_commands(CommandTable& table);

}  // namespace sv::app
