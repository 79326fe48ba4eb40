#pragma once
// Fake OpenAI-style, Gemini and Anthropic servers on FakeHttpServer. Each
// checks every request (path, query, headers, body) the way the real API
// would need it, answers a wrong key as that API does, and streams its good
// answer byte for byte in the API's own event format: the pieces "Xin " and
// "chào", among events that carry no text. A script switches it to a
// failure: a status, a redirect, an error object in the middle of the
// stream, a stall, a dropped connection or a huge body.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_http_server.hpp"

namespace sv::fakes {

enum class FakeApi { OpenAi, Gemini, Anthropic };

struct ProviderScript {
  enum class Kind {
    Answer,           // the good stream
    Status,           // `status` with the API's error body
    Redirect,         // `status` (3xx) with a Location
    ErrorMidStream,   // the first piece, then the API's error event, then the end
    StallBeforeHead,  // no answer at all until released
    StallMidStream,   // the first piece, then nothing until released
    DropMidStream,    // the first piece, then the connection is cut
    HugeBody,         // 200 and megabytes without a line end
  };
  Kind kind = Kind::Answer;
  int status = 0;
  // Between the events of the stream (a slow answer).
  std::chrono::milliseconds gap{0};
};

class FakeProviderServer {
 public:
  FakeProviderServer(FakeApi api, std::string key);

  // The base address to configure: "/v1" for OpenAI, "/v1beta" for Gemini,
  // none for Anthropic.
  std::string base_url() const;
  FakeHttpServer& server() { return server_; }

  // Every later request follows `script`.
  void answer(ProviderScript script);
  // The next request follows `script`, later ones the standing script.
  void queue(ProviderScript script);

  // What the checks found wrong with the requests so far, one line each.
  std::vector<std::string> violations() const;
  size_t request_count() const { return server_.request_count(); }

 private:
  Reply reply_for(const RecordedRequest& request);
  std::vector<std::string> check(const RecordedRequest& request) const;
  bool key_accepted(const RecordedRequest& request) const;
  Reply error_reply(int status) const;
  std::vector<std::string> good_events() const;
  std::string error_event() const;

  FakeApi api_;
  std::string key_;
  mutable std::mutex mu_;
  ProviderScript standing_;
  std::vector<ProviderScript> queued_;
  std::vector<std::string> violations_;
  FakeHttpServer server_;  // last: its threads stop before the rest goes
};

}  // namespace sv::fakes
