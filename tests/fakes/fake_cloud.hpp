#pragma once
// A fake Sorvane cloud service on 127.0.0.1: device registration, usage,
// health and the streamed AI answer, with the checks a real service makes
// (bearer token, request body) and switches for its failures. One-off
// replies can still be queued on server() ahead of these routes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_http_server.hpp"

namespace sv::fakes {

class FakeCloud {
 public:
  // What the service does with an AI request that passed its checks.
  enum class AiFault {
    None,
    RateLimited,     // 429 "rate_limited"
    Stall,           // accepts the request and never answers (until released)
    StallMidStream,  // the first piece, then nothing (until released)
    Drop,            // the first piece, then the connection is cut
    MalformedEvent,  // the first piece, then an event whose data is not JSON
    NoDone,          // every piece, then the body ends without its closing event
  };

  // The request an answer is made for.
  struct AiCall {
    std::string task;
    std::string text;
    std::string source_lang;  // empty when null
    std::string target_lang;
  };
  using Answer = std::function<std::vector<std::string>(const AiCall&)>;

  static constexpr const char* kModel = "sorvane-mini";
  static constexpr const char* kQuotaMessage = "daily quota used up";
  static constexpr const char* kRateMessage = "slow down";
  static constexpr const char* kBadTokenMessage = "invalid device token";

  // `prefix` is served in front of "/v1/" (a base address with a path).
  explicit FakeCloud(std::string prefix = "");

  // The base address to give the client.
  std::string url() const;
  FakeHttpServer& server() { return server_; }

  // Every answer is these pieces ("Xin ", "chào" by default), `gap` apart.
  void set_answer(std::vector<std::string> pieces, std::chrono::milliseconds gap = {});
  void set_answer(Answer answer, std::chrono::milliseconds gap = {});
  void set_ai_fault(AiFault fault);

  // Requests past the daily limit get 429 "quota_exceeded".
  void set_daily_limit(uint32_t limit);
  void set_used_today(uint32_t used);
  uint32_t used_today() const;

  // Tokens issued so far are refused from now on (they expired).
  void expire_tokens();
  // Every token is refused, fresh ones too.
  void set_refuse_tokens(bool refuse);
  // Registrations wait, once they have issued their token, until
  // server().release().
  void set_hold_registrations(bool hold);
  // Every route accepts the request and answers nothing until released:
  // a service that hangs.
  void set_silent(bool silent);

  size_t registrations() const;
  std::vector<std::string> issued_tokens() const;
  // Recorded requests of one path (the prefix left out).
  std::vector<RecordedRequest> requests(const std::string& path) const;

 private:
  Reply register_device(const RecordedRequest& request);
  Reply ai(const std::string& task, const RecordedRequest& request);
  Reply usage(const RecordedRequest& request);
  Reply health(const RecordedRequest& request);
  bool token_accepted(const RecordedRequest& request) const;
  Reply held_if_silent(Reply reply) const;
  template <class T>
  void set_locked(T& field, T value) {
    std::lock_guard lock(mu_);
    field = value;
  }

  std::string prefix_;
  FakeHttpServer server_;
  std::string secret_;  // makes this instance's tokens unguessable by others

  mutable std::mutex mu_;
  Answer answer_;
  std::chrono::milliseconds gap_{0};
  AiFault fault_ = AiFault::None;
  uint32_t daily_limit_ = 50;
  uint32_t used_today_ = 0;
  std::vector<std::string> issued_;
  std::set<std::string> valid_;
  bool refuse_tokens_ = false;
  bool hold_registrations_ = false;
  bool silent_ = false;
};

}  // namespace sv::fakes
