// What a later launch hands to the running instance: never a crash, and an
// accepted list survives its own encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/instance_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto urls = sv::platform::linux_desktop::parse_instance_message(text);
  if (!urls) return 0;
  auto again = sv::platform::linux_desktop::parse_instance_message(
      sv::platform::linux_desktop::instance_message(*urls));
  if (!again || *again != *urls) std::abort();
  return 0;
}
