#pragma once
// What the page asks the cloud service about: today's usage, the device id,
// and a warm-up exchange that leaves a pooled connection for the next
// request. Each runs as a task on the run time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/json.hpp"
#include "base/result.hpp"
#include "engine/error_codes.hpp"

namespace sv::core {
class CommandTable;
}

namespace sv::engine {
class CloudClient;
}

namespace sv::ai {

struct UsageInfo {
  uint32_t used_today = 0;
  uint32_t daily_limit = 0;
  bool operator==(const UsageInfo&) const = default;
};

// Both keys required, each an integer from 0 to 4294967295.
Result<UsageInfo> decode_usage_info(std::string_view body);
// {"used_today", "daily_limit"} in that order.
Json encode_usage_info(const UsageInfo& usage);

// Registers the device first when it has no token yet.
asio::awaitable<Result<UsageInfo, engine::AppError>> get_usage(engine::CloudClient& client);
// Never fails and reports nothing; the exchange has the whole-request limit.
asio::awaitable<void> warm_up(engine::CloudClient& client);

// get_usage, get_device_id, warm_up.
void register_cloud_commands(core::CommandTable& table);

}  // namespace sv::ai
