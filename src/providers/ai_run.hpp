#pragma once
// One AI request from its arguments to its last event (`ai_run`) and its
// cancellation (`ai_cancel`), as the command table runs them.

#include <asio/awaitable.hpp>

#include "platform/bridge.hpp"

namespace sv::app {
class App;
}

namespace sv::providers {

using app::App;

asio::awaitable<void> ai_run(App& app, platform::Invocation inv);
void ai_cancel(App& app, platform::Invocation& inv);

}  // namespace sv::providers
