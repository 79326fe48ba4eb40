/*
 * Plays the cloud service from state kept in memory. The constructor binds each route to a
 * handler; tests change the state through the setters, and handlers read it under the same mutex,
 * so a switch applies to requests handled after it. Registration issues the tokens that the AI and
 * usage routes then ask for. Handlers do no waiting themselves: stalls, gaps and cut connections
 * are described in the Reply they return, for the server to carry out.
 */
#include "fakes/fake_cloud.hpp"

#include <cstdio>
#include <random>
#include <utility>

#include "base/json.hpp"

namespace sv::fakes {

namespace {

const char* const kTasks[] = {"translate", "explain", "define", "rewrite"};

Reply error_reply(int status, std::string_view code, std::string_view message) {
  Json body = Json::object();
  body["code"] = code;
  body["message"] = message;
  return text_reply(status, dump_compact(body));
}

// Each byte becomes two digits, padded with a zero (10 gives "0a"), so the result is twice `bytes`
// long: 8 gives 16 characters.
std::string random_hex(size_t bytes) {
  std::random_device rd;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(rd() & 0xff));
    out += buf;
  }
  return out;
}

// One server-sent event; the blank line ends it. Compact JSON escapes line breaks inside strings,
// so the value stays on a single data line.
std::string data_event(const Json& value) { return "data: " + dump_compact(value) + "\n\n"; }

// The body the client must send: exactly these four keys in this order,
// compact, "text" and "target_lang" strings, the two others strings or null.
bool parse_ai_body(const std::string& body, FakeCloud::AiCall& call) {
  auto parsed = parse_json_strict(body);
  // Writing the value out again and comparing catches what parsing forgives: {"text": "a"} with
  // its space comes back as {"text":"a"} and is refused.
  if (!parsed || !parsed->is_object() || dump_compact(*parsed) != body) return false;
  const Json& v = *parsed;
  std::vector<std::string> keys;
  for (const auto& item : v.items()) keys.push_back(item.key());
  if (keys != std::vector<std::string>{"text", "source_lang", "target_lang", "model"}) return false;
  if (!v["text"].is_string() || !v["target_lang"].is_string()) return false;
  if (!v["source_lang"].is_string() && !v["source_lang"].is_null()) return false;
  // The model is checked but not kept; AiCall has no field for it.
  if (!v["model"].is_string() && !v["model"].is_null()) return false;
  call.text = v["text"].get<std::string>();
  call.target_lang = v["target_lang"].get<std::string>();
  if (v["source_lang"].is_string()) call.source_lang = v["source_lang"].get<std::string>();
  return true;
}

}  // namespace

FakeCloud::FakeCloud(std::string prefix) : prefix_(std::move(prefix)), secret_(random_hex(8)) {
  answer_ = [](const AiCall&) { return std::vector<std::string>{"Xin ", "chào"}; };
  server_.on("POST", prefix_ + "/v1/devices",
             [this](const RecordedRequest& r) { return register_device(r); });
  for (const char* task : kTasks) {
    server_.on("POST", prefix_ + "/v1/ai/" + task,
               [this, task = std::string(task)](const RecordedRequest& r) { return ai(task, r); });
  }
  server_.on("GET", prefix_ + "/v1/usage", [this](const RecordedRequest& r) { return usage(r); });
  server_.on("GET", prefix_ + "/v1/health", [this](const RecordedRequest& r) { return health(r); });
}

std::string FakeCloud::url() const { return server_.url() + prefix_; }

void FakeCloud::set_answer(std::vector<std::string> pieces, std::chrono::milliseconds gap) {
  set_answer([pieces = std::move(pieces)](const AiCall&) { return pieces; }, gap);
}

void FakeCloud::set_answer(Answer answer, std::chrono::milliseconds gap) {
  std::lock_guard lock(mu_);
  answer_ = std::move(answer);
  gap_ = gap;
}

void FakeCloud::set_ai_fault(AiFault fault) { set_locked(fault_, fault); }
void FakeCloud::set_daily_limit(uint32_t limit) { set_locked(daily_limit_, limit); }
void FakeCloud::set_used_today(uint32_t used) { set_locked(used_today_, used); }
void FakeCloud::set_refuse_tokens(bool refuse) { set_locked(refuse_tokens_, refuse); }
void FakeCloud::set_hold_registrations(bool hold) { set_locked(hold_registrations_, hold); }
void FakeCloud::set_silent(bool silent) { set_locked(silent_, silent); }

uint32_t FakeCloud::used_today() const {
  std::lock_guard lock(mu_);
  return used_today_;
}

void FakeCloud::expire_tokens() {
  std::lock_guard lock(mu_);
  // issued_ is left alone, so registrations() still counts the expired tokens and ids are not
  // reused: after two registrations and an expiry, the next device is dev-3.
  valid_.clear();
}

size_t FakeCloud::registrations() const {
  std::lock_guard lock(mu_);
  return issued_.size();
}

std::vector<std::string> FakeCloud::issued_tokens() const {
  std::lock_guard lock(mu_);
  return issued_;
}

std::vector<RecordedRequest> FakeCloud::requests(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : server_.requests()) {
    // The match is on the whole path: with the prefix "/api", "/v1/usage" finds only
    // "/api/v1/usage".
    if (r.path == prefix_ + path) out.push_back(std::move(r));
  }
  return out;
}

// Call with mu_ held, as for token_accepted: both read guarded state without locking, and locking
// again here would deadlock since the mutex is not recursive.
Reply FakeCloud::held_if_silent(Reply reply) const {
  if (silent_) reply.stall_before_head = true;
  return reply;
}

bool FakeCloud::token_accepted(const RecordedRequest& request) const {
  auto auth = request.header("Authorization");
  if (refuse_tokens_ || !auth || !auth->starts_with("Bearer ")) return false;
  // 7 is the length of "Bearer ".
  return valid_.count(auth->substr(7)) > 0;
}

Reply FakeCloud::register_device(const RecordedRequest& request) {
  std::lock_guard lock(mu_);
  if (request.header("Authorization") || request.header("Content-Type") || !request.body.empty() ||
      !request.query.empty()) {
    return held_if_silent(error_reply(400, "invalid_request", "registration takes no header and no body"));
  }
  const std::string id = "dev-" + std::to_string(issued_.size() + 1);
  // The first token is "dev-1." and 32 hex digits: 16 shared by this instance, 16 of its own.
  const std::string token = id + "." + secret_ + random_hex(8);
  issued_.push_back(token);
  valid_.insert(token);
  Json body = Json::object();
  body["device_id"] = id;
  body["token"] = token;
  Reply reply = text_reply(200, dump_compact(body));
  if (hold_registrations_) reply.stall_before_head = true;
  return held_if_silent(std::move(reply));
}

Reply FakeCloud::ai(const std::string& task, const RecordedRequest& request) {
  std::unique_lock lock(mu_);
  // The checks run in a fixed order: token, body, rate limit, quota. A request refused by one of
  // them does not count as used.
  if (!token_accepted(request)) return held_if_silent(error_reply(401, "unauthorized", kBadTokenMessage));
  AiCall call;
  call.task = task;
  if (request.header("Content-Type") != "application/json" || !request.query.empty() ||
      !parse_ai_body(request.body, call)) {
    return held_if_silent(error_reply(400, "invalid_request", "malformed request"));
  }
  if (fault_ == AiFault::RateLimited) return held_if_silent(error_reply(429, "rate_limited", kRateMessage));
  // With a limit of 50 and 49 used, one more request passes and the next is refused; a limit of 0
  // refuses the first.
  if (used_today_ >= daily_limit_) return held_if_silent(error_reply(429, "quota_exceeded", kQuotaMessage));
  // Counted before the answer is made, so stalled and dropped answers use up quota too.
  ++used_today_;

  const AiFault fault = fault_;
  const auto gap = gap_;
  Answer answer = answer_;
  // The answer function is the test's own code and may call this object's setters or used_today(),
  // which take mu_. Holding the lock across that call would deadlock, hence the copies above.
  lock.unlock();

  std::vector<std::string> events;
  for (const auto& piece : answer(call)) events.push_back(data_event(Json{{"text", piece}}));
  Reply reply = event_stream({}, gap);
  auto add = [&](std::string bytes) { reply.pieces.push_back({std::move(bytes), gap}); };
  switch (fault) {
    case AiFault::Stall:
      reply.stall_before_head = true;
      // A stalled reply still carries the complete answer, ready for when it is released.
      [[fallthrough]];
    case AiFault::None:
    // RateLimited has already returned above; the label only completes the switch.
    case AiFault::RateLimited:
      for (auto& e : events) add(std::move(e));
      // This is the closing event, the one NoDone leaves out.
      add(data_event(Json{{"model", kModel}}));
      break;
    case AiFault::StallMidStream:
    case AiFault::Drop:
      // An answer without pieces sends no event before the cut or the stall.
      if (!events.empty()) add(std::move(events.front()));
      reply.then = fault == AiFault::Drop ? Reply::Then::Drop : Reply::Then::Stall;
      break;
    case AiFault::MalformedEvent:
      if (!events.empty()) add(std::move(events.front()));
      // The event is framed correctly and only its JSON is cut short, so it is the client's
      // parsing that fails, not its splitting of events.
      add("data: {\"text\":\n\n");
      break;
    case AiFault::NoDone:
      for (auto& e : events) add(std::move(e));
      break;
  }
  // Locked again because silent_ is read here; a set_silent made while the answer was being built
  // therefore still applies.
  std::lock_guard relock(mu_);
  return held_if_silent(std::move(reply));
}

Reply FakeCloud::usage(const RecordedRequest& request) {
  std::lock_guard lock(mu_);
  if (!token_accepted(request)) return held_if_silent(error_reply(401, "unauthorized", kBadTokenMessage));
  Json body = Json::object();
  body["used_today"] = used_today_;
  body["daily_limit"] = daily_limit_;
  // A fixed time: the count does not reset by itself, only through set_used_today.
  body["resets_at"] = "2030-01-01T00:00:00Z";
  return held_if_silent(text_reply(200, dump_compact(body)));
}

Reply FakeCloud::health(const RecordedRequest&) {
  std::lock_guard lock(mu_);
  // No token is asked for here, but a silent service holds this route back as well.
  return held_if_silent(text_reply(200, "ok", "text/plain"));
}

}  // namespace sv::fakes
