/*
 * Feeds body chunks of an HTTP response to an SSE reader until an event is ready, the body ends or
 * the connection fails.
 */
#include "engine/event_stream.hpp"

#include <string>
#include <utility>

namespace sv::engine {

EventStream::EventStream(HttpResponse response) : response_(std::move(response)) {}

asio::awaitable<std::optional<Result<SseEvent>>> EventStream::next() {
  for (;;) {
    if (reader_.has_next()) co_return reader_.take_next();
    if (body_ended_) co_return std::nullopt;
    auto chunk = co_await response_.next_chunk();
    if (!chunk) {
      body_ended_ = true;
      co_return Result<SseEvent>(err(std::string(kSseTransportError) + std::move(chunk).error().message));
    }
    if (!*chunk) {
      // Whatever finish() leaves in the reader is still handed out, because the loop tests
      // has_next() before body_ended_.
      reader_.finish();
      body_ended_ = true;
    } else {
      reader_.feed(**chunk);
    }
  }
}

}  // namespace sv::engine
