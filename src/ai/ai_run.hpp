#pragma once
// One AI request from its arguments to its last event (`ai_run`) and its
// cancellation (`ai_cancel`), as the command table runs them.

#include <asio/awaitable.hpp>

#include "platform/bridge.hpp"

namespace sv::core {
class App;
}

namespace sv::ai {

asio::awaitable<void> ai_run(core::App& app, platform::Invocation inv);
void ai_cancel(core::App& app, platform::Invocation& inv);

}  // namespace sv::ai
