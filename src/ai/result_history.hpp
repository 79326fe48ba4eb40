#pragma once
// Storing finished results in the history.

#include <string_view>

#include "engine/prompts.hpp"

namespace sv::core {
struct AppState;
}

namespace sv::ai {

// Stores or refreshes the row of one successful result, when the user keeps
// a history. Never fails to the caller: a failure is one line on standard
// error, without the texts of the request.
void record_history(core::AppState& state, std::string_view input, std::string_view source,
                    std::string_view target, engine::Task task, std::string_view output,
                    std::string_view model);

}  // namespace sv::ai
