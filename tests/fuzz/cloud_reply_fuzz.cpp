// The cloud service's replies: usage, a device registration and error
// bodies. Never a crash; a decoded usage record survives its encoding; a
// registration gives a non-empty token; an error body always gives an error
// with a known code word. The first two bytes pick the reader and the status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/cloud_commands.hpp"
#include "base/json.hpp"
#include "engine/cloud_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 3) {
    case 0: {
      auto usage = sv::ai::decode_usage_info(body);
      if (!usage) return 0;
      auto again = sv::ai::decode_usage_info(sv::dump_compact(sv::ai::encode_usage_info(*usage)));
      if (!again || !(*again == *usage)) std::abort();
      break;
    }
    case 1: {
      auto token = sv::engine::decode_device_registration(body);
      if (token && token->empty()) std::abort();
      if (token) (void)sv::engine::device_id_of(*token);
      break;
    }
    default: {
      // Statuses 400 to 655: the error replies and a few no server sends.
      const uint16_t status = static_cast<uint16_t>(400 + data[1]);
      auto e = sv::engine::error_from_reply(
          status, sv::Result<std::string, sv::engine::HttpError>(std::string(body)));
      if (sv::engine::error_code_word(e.code).empty()) std::abort();
      (void)sv::dump_compact(sv::engine::error_to_json(e));
      break;
    }
  }
  return 0;
}
