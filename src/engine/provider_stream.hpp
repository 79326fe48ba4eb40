#pragma once
// What each provider's streamed events mean: the text piece an event carries,
// nothing, or a failure text. One function per wire format; the text stream
// of provider_request.hpp applies one of them to every event of a response.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "engine/sse_reader.hpp"

namespace sv::engine {

// A piece (possibly empty, which the stream skips) or nothing; a failure is
// the decoder's description.
using EventText = Result<std::optional<std::string>>;
using EventRule = EventText (*)(const SseEvent& event);

// Chat-completions chunks: the first choice's delta content. "[DONE]" is
// only a marker; the stream ends with the body.
EventText openai_event_text(const SseEvent& event);
// Gemini chunks: the first candidate's parts that are not thoughts, joined.
EventText gemini_event_text(const SseEvent& event);
// Anthropic Messages events: text deltas only; an error event fails.
EventText anthropic_event_text(const SseEvent& event);

}  // namespace sv::engine
