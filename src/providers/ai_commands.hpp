#pragma once
// The AI commands: ai_run and ai_cancel (providers/ai_run.hpp), and the AI
// tab of the settings: get_ai_settings, set_ai_settings, set_api_key and
// test_api_key.

#include "base/json.hpp"
#include "core/ai_settings.hpp"

namespace sv::app {
class CommandTable;
}

namespace sv::providers {

// The reply of get_ai_settings, given which providers have a usable key.
Json ai_settings_view(const AiSettings& ai, const bool (&saved)[3]);

void register_ai_commands(app::CommandTable& table);

}  // namespace sv::providers
