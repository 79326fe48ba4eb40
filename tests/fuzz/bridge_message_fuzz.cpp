// A page's message and the commands' argument readers: never a crash; an
// accepted message has a command name and an object of arguments, and every
// reader either reads its member or names its key in the error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/commands.hpp"
#include "platform/bridge_message.hpp"

namespace {

class NoChannel final : public sv::platform::Channel {
 public:
  sv::Status send(std::string) override { return sv::ok(); }
};

template <class T>
void check(const sv::Result<T>& r, std::string_view key) {
  if (!r && r.error().find(key) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = sv::platform::parse_bridge_message(text);
  if (!message) return 0;
  if (message->cmd.empty() || !message->args.is_object()) std::abort();
  (void)sv::platform::reply_envelope(true, sv::dump_compact(message->args));

  sv::platform::Invocation inv;
  inv.command = message->cmd;
  inv.args = message->args;
  inv.open_channel = [](const sv::Json& value) -> sv::Result<std::shared_ptr<sv::platform::Channel>> {
    auto id = sv::platform::channel_argument_id(value);
    if (!id) return sv::err(id.error());
    return std::shared_ptr<sv::platform::Channel>(std::make_shared<NoChannel>());
  };
  sv::core::Args args(inv);
  // The argument names the commands use, and every key the message brings.
  std::vector<std::string> keys = {"text", "prefs", "ai", "limit", "query", "id", "onEvent", "requestId"};
  for (const auto& item : message->args.items()) keys.push_back(item.key());
  for (const std::string& key : keys) {
    check(args.string(key), key);
    check(args.boolean(key), key);
    check(args.u32(key), key);
    check(args.i64(key), key);
    check(args.value(key), key);
    check(args.channel(key), key);
  }
  return 0;
}
