/*
 * Checks and unpacks the JSON text a page posts, and wraps a reply's JSON text in its envelope.
 */
#include "platform/bridge_message.hpp"

namespace sv::platform {

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return err("unreadable bridge message: " + parsed.error());
  const Json& value = *parsed;
  if (!value.is_object()) return err("unreadable bridge message: not an object");
  auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return err("unreadable bridge message: no command name");
  BridgeMessage message;
  message.cmd = cmd->get<std::string>();
  auto args = value.find("args");
  // A null "args" counts as absent: the message keeps its default empty object.
  if (args != value.end() && !args->is_null()) {
    if (!args->is_object()) return err("the arguments of " + message.cmd + " are not an object");
    message.args = *args;
  }
  return message;
}

// `json` is spliced in without being parsed, so the caller must pass valid JSON text. A successful
// reply with empty text becomes {"ok":true,"value":null}.
std::string reply_envelope(bool ok, std::string_view json) {
  std::string out = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  out += json.empty() ? std::string_view("null") : json;
  out += "}";
  return out;
}

}  // namespace sv::platform
