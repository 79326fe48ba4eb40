#pragma once
// The events of a text/event-stream response, read from its body as they
// arrive: what the cloud service's answer and the providers' answers share.

#include <optional>

#include <asio/awaitable.hpp>

#include "base/result.hpp"
#include "engine/http_client.hpp"
#include "engine/sse_reader.hpp"

namespace sv::engine {

class EventStream {
 public:
  explicit EventStream(HttpResponse response);

  // The next event or failure text (the reader's, or kSseTransportError and
  // the connection's), or none once the body has ended. A failure of the
  // connection ends the stream.
  asio::awaitable<std::optional<Result<SseEvent>>> next();

 private:
  HttpResponse response_;
  SseReader reader_;
  bool body_ended_ = false;
};

}  // namespace sv::engine
