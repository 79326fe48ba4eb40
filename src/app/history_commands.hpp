#pragma once
// Storing finished results in the history, and the history commands of the
// main window: history_list, history_delete, history_clear.

#include <string_view>

#include "providers/prompts.hpp"

namespace sv::app {

struct AppState;
class CommandTable;

// Stores or refreshes the row of one successful result, when the user keeps
// a history. Never fails to the caller: a failure is one line on standard
// error, without the texts of the request.
void record_history(AppState& state, std::string_view input, std::string_view source, std::string_view target,
                    providers::Task task, std::string_view output, std::string_view model);

void register_history_commands(CommandTable& table);

}  // namespace sv::app
