#pragma once
// The AI commands: ai_run and ai_cancel (ai/ai_run.hpp), and the AI
// tab of the settings: get_ai_settings, set_ai_settings, set_api_key and
// test_api_key.

#include "base/json.hpp"
#include "engine/ai_settings.hpp"

namespace sv::core {
class CommandTable;
}

namespace sv::ai {

// The reply of get_ai_settings, given which providers have a usable key.
Json ai_settings_view(const engine::AiSettings& ai, const bool (&saved)[3]);

void register_ai_commands(core::CommandTable& table);

}  // namespace sv::ai
