#pragma once
// The bridge's wire texts: what a page posts ({"cmd", "args"}) and the reply
// envelope it receives.

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace sv::platform {

struct BridgeMessage {
  std::string cmd;
  Json args = Json::object();
};

// Fails unless the text is one JSON object with a non-empty string "cmd"
// and, when present, an object "args".
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// {"ok":true,"value":<json>} or {"ok":false,"error":<json>}; an empty `json`
// stands for null.
std::string reply_envelope(bool ok, std::string_view json);

}  // namespace sv::platform
