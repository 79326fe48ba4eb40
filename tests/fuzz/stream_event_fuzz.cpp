// Streamed events: the three providers' event-to-text rules and the cloud
// service's event decoder never crash, and a piece they give is valid UTF-8
// whenever the event's data was. The first byte picks the decoder and the
// event name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.hpp"
#include "engine/cloud_client.hpp"
#include "engine/provider_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kEvents[] = {"message", "content_block_delta", "error", "message_stop"};
  sv::engine::SseEvent event;
  event.event = std::string(kEvents[(data[0] >> 2) % 4]);
  event.data.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool valid = sv::text::is_valid_utf8(event.data);
  if ((data[0] & 3) == 3) {
    auto decoded = sv::engine::decode_stream_event(event.data);
    if (!decoded) return 0;
    if (auto* delta = std::get_if<sv::engine::StreamDelta>(&*decoded)) {
      if (valid && !sv::text::is_valid_utf8(delta->text)) std::abort();
    }
    return 0;
  }
  static constexpr sv::engine::EventRule kRules[] = {
      sv::engine::openai_event_text, sv::engine::gemini_event_text, sv::engine::anthropic_event_text};
  auto piece = kRules[data[0] & 3](event);
  if (piece && *piece && valid && !sv::text::is_valid_utf8(**piece)) std::abort();
  return 0;
}
