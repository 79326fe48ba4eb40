#pragma once
// The Anthropic Messages API: one streamed request per call, on a client of
// its own, with the model-dependent effort and fallback rules.

#include <chrono>
#include <string_view>

#include <asio/awaitable.hpp>

#include "engine/provider_request.hpp"

namespace sv::engine {

// "claude-" and a second "-"-separated part reading as a u32 of 5 or more.
bool effort_rule_applies(std::string_view model);
// Exactly one of the models served with the server-side fallback.
bool fallback_rule_applies(std::string_view model);

HttpRequest anthropic_request(const ProviderConfig& config, const Prompts& prompts);

// Completes once a response with a 2xx status has begun. A failure before
// that which may pass (no connection, a time-out, 408, 409, 429, 5xx) is
// tried once more after `retry_delay`.
asio::awaitable<Result<TextStream, ProviderError>> anthropic_messages(const HttpClientOptions& client_options,
                                                                      const ProviderConfig& config,
                                                                      const Prompts& prompts,
                                                                      std::chrono::milliseconds retry_delay);

}  // namespace sv::engine
