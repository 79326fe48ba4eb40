// The cloud client against the fake cloud service on loopback: registration,
// the token's lifecycle, the streamed answer and every way it can fail, the
// usage, device-id and warm-up operations, and a service that hangs.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>

#include "ai/cloud_commands.hpp"
#include "base/runtime.hpp"
#include "engine/cloud_client.hpp"
#include "fakes/fake_cloud.hpp"
#include "fakes/run_blocking.hpp"
#include "platform/memory/memory_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace sv::engine {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using ai::get_usage;
using ai::UsageInfo;
using ai::warm_up;
using fakes::FakeCloud;
using fakes::run_blocking;

// Runs the cloud client on a local event loop against a fake service, and checks both what the
// caller gets and what the service saw. stream() gathers the pieces and the final result, and
// translate() blocks until they are complete. start_client() reads the token from a store that
// outlives the client, so calling it again acts as a restart. Faults and queued replies have to be
// set before the request they are meant for. On success the result is the model's name; the
// translated text arrives just as pieces.
struct Streamed {
  Result<std::string, AppError> result;
  std::vector<std::string> deltas;

  std::string code() const { return result ? "ok" : std::string(error_code_word(result.error().code)); }
  std::string message() const { return result ? *result : result.error().message; }
};

PromptRequest translation(std::string text = "Hello") {
  PromptRequest r;
  r.text = std::move(text);
  r.source_lang = "en";
  r.target_lang = "vi";
  return r;
}

// The request is taken by value because the coroutine keeps its own copy across suspensions; a
// reference to a temporary would dangle. The client is held by reference and has to outlive the
// run.
asio::awaitable<Streamed> stream(CloudClient& client, PromptRequest request, Task task = Task::Translate) {
  Streamed out;
  // Each piece is a view and is copied at once, as its buffer need not last beyond the callback.
  // `out` lives in the coroutine's frame, so the reference to it holds while the stream is
  // awaited.
  out.result = co_await cloud_stream(client, request, task,
                                     [&](std::string_view piece) { out.deltas.emplace_back(piece); });
  co_return out;
}

class CloudClientTest : public ::testing::Test {
 protected:
  explicit CloudClientTest(std::string prefix = "") : cloud(std::move(prefix)) {}

  // A new client, as a new start of the program makes: the token comes from
  // the store (or the legacy file).
  std::unique_ptr<CloudClient> start_client(std::chrono::milliseconds request_timeout = 5s) {
    HttpClientOptions http_options;
    http_options.connect_timeout = 2s;
    auto http = HttpClient::create(http_options);
    EXPECT_TRUE(http.ok());
    CloudClient::Options options;
    options.base_url = cloud.url();
    options.data_dir = dir.path();
    options.http = *http;
    // The client gets a bare pointer; the store is a fixture member and so outlives the clients
    // that tests hold as locals.
    options.credentials = &store;
    // The token is handed over when the client is made. A test that wants a restart to find a
    // saved token has to call this after the save.
    options.token = load_device_token(&store, dir.path());
    options.request_timeout = request_timeout;
    return std::make_unique<CloudClient>(std::move(options));
  }

  void warm(CloudClient& client) {
    // A warm-up reports nothing, so the wrapper returns a dummy value to wait for. The closure
    // lives until the end of the full expression, which keeps its references valid while the
    // coroutine runs.
    run_blocking(io, [&]() -> asio::awaitable<bool> {
      co_await warm_up(client);
      co_return true;
    }());
  }

  Streamed translate(CloudClient& client, PromptRequest request = translation()) {
    return run_blocking(io, stream(client, std::move(request)));
  }

  // Any read error becomes "none", not just a missing entry, so a test that expects none should
  // leave the store working.
  std::optional<std::string> stored_token() {
    auto r = store.read(kDeviceTokenEntry);
    return r ? std::optional<std::string>(*r) : std::nullopt;
  }

  // Declared first and so destroyed last: the service is still there while the event loop goes
  // away.
  FakeCloud cloud;
  asio::io_context io;
  platform::memory::MemoryCredentials store;
  testing::TempDir dir;
};

TEST_F(CloudClientTest, FirstRequestRegistersStoresTheTokenAndStreams) {
  auto client = start_client();
  Streamed first = translate(*client, translation("Xin chào"));
  ASSERT_TRUE(first.result.ok()) << first.message();
  EXPECT_EQ(*first.result, FakeCloud::kModel);
  EXPECT_EQ(first.deltas, (std::vector<std::string>{"Xin ", "chào"}));

  ASSERT_EQ(cloud.issued_tokens().size(), 1u);
  const std::string token = cloud.issued_tokens().front();
  EXPECT_EQ(stored_token(), token);
  // With a working store the token is not written to the data directory as well.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  auto ai = cloud.requests("/v1/ai/translate");
  ASSERT_EQ(ai.size(), 1u);
  EXPECT_EQ(ai[0].header("Authorization"), "Bearer " + token);
  EXPECT_EQ(ai[0].body, R"({"text":"Xin chào","source_lang":"en","target_lang":"vi","model":null})");

  // The cached token serves every later request, whatever its task.
  EXPECT_TRUE(run_blocking(io, stream(*client, translation(), Task::Rewrite)).result.ok());
  // Still one: the rewrite went out with the token the translation had registered.
  EXPECT_EQ(cloud.registrations(), 1u);
  EXPECT_EQ(cloud.requests("/v1/ai/rewrite").size(), 1u);
}

TEST_F(CloudClientTest, RequestsStartedTogetherWaitForOneRegistration) {
  auto client = start_client();
  // The service holds back its answer to the registration, so the requests pile up while no token
  // exists yet.
  cloud.set_hold_registrations(true);
  auto release_when_registered = [&]() -> asio::awaitable<bool> {
    while (cloud.registrations() == 0) co_await Runtime::sleep(5ms);
    // Long enough for the other two to queue behind the registration.
    co_await Runtime::sleep(100ms);
    cloud.server().release();
    co_return true;
  };
  auto all = [&]() -> asio::awaitable<std::vector<Streamed>> {
    // The four run side by side on one loop and `&&` waits for them all. The release has to be
    // among them: run after the streams, it would not be reached, as they wait for it.
    auto [a, b, c, released] = co_await (stream(*client, translation()) && stream(*client, translation()) &&
                                         stream(*client, translation()) && release_when_registered());
    co_return std::vector<Streamed>{std::move(a), std::move(b), std::move(c)};
  };
  for (const auto& s : run_blocking(io, all())) EXPECT_TRUE(s.result.ok()) << s.message();
  EXPECT_EQ(cloud.registrations(), 1u);
  // Three requests, one POST: the two that queued took the token of the first and did not register
  // after it.
  EXPECT_EQ(cloud.requests("/v1/devices").size(), 1u);
}

TEST_F(CloudClientTest, AnExpiredTokenLeadsToOneNewRegistration) {
  auto client = start_client();
  ASSERT_TRUE(translate(*client).result.ok());
  // The client still holds the old token, so the next request is refused first, then registers and
  // is sent again.
  cloud.expire_tokens();

  Streamed again = translate(*client);
  ASSERT_TRUE(again.result.ok()) << again.message();
  // The pieces appear once: the refused attempt passes nothing on to the caller.
  EXPECT_EQ(again.deltas, (std::vector<std::string>{"Xin ", "chào"}));
  ASSERT_EQ(cloud.registrations(), 2u);
  // The new token has to replace the old one in the store too, or the next start would begin with
  // the expired one.
  EXPECT_EQ(stored_token(), cloud.issued_tokens().back());
  EXPECT_EQ(cloud.requests("/v1/ai/translate").back().header("Authorization"),
            "Bearer " + cloud.issued_tokens().back());

  // The new token is the one kept: no further registration.
  EXPECT_TRUE(translate(*client).result.ok());
  EXPECT_EQ(cloud.registrations(), 2u);
}

TEST_F(CloudClientTest, ATokenRefusedTwiceEndsWithTheSecondReply) {
  auto client = start_client();
  cloud.set_refuse_tokens(true);
  Streamed s = translate(*client);
  EXPECT_EQ(s.code(), "unauthorized");
  EXPECT_EQ(s.message(), FakeCloud::kBadTokenMessage);
  // The order is register, ask, refused, register, ask, refused: two of each. The client stops
  // there, so a service that refuses every token cannot keep it in a loop.
  EXPECT_EQ(cloud.registrations(), 2u);
  EXPECT_EQ(cloud.requests("/v1/ai/translate").size(), 2u);
}

TEST_F(CloudClientTest, StreamFailures) {
  struct Case {
    const char* name;
    FakeCloud::AiFault fault;
    std::optional<fakes::Reply> queued;
    std::string code;
    std::string message;  // a prefix
    std::vector<std::string> deltas;
  };
  const auto events = [](std::vector<std::string> e) { return fakes::event_stream(std::move(e)); };
  // Pieces passed on before a failure stay with the caller: the malformed stream has given "Xin "
  // when it ends in an error. The event with the model closes the stream, so "late" is not passed
  // on, while an empty text before it counts as a piece. "[DONE]" is parsed like any other data
  // and fails. A redirect is reported as an error and not followed.
  const Case cases[] = {
      {"rate limited", FakeCloud::AiFault::RateLimited, {}, "rate_limited", FakeCloud::kRateMessage, {}},
      {"malformed event",
       FakeCloud::AiFault::MalformedEvent,
       {},
       "internal",
       "parse error at line",
       {"Xin "}},
      {"no closing event",
       FakeCloud::AiFault::NoDone,
       {},
       "network",
       "stream ended unexpectedly",
       {"Xin ", "chào"}},
      {"dropped", FakeCloud::AiFault::Drop, {}, "network", "Transport error: ", {"Xin "}},
      {"error event",
       FakeCloud::AiFault::None,
       events({"data: {\"text\":\"a\"}\n\n", "data: {\"code\":\"quota_exceeded\",\"message\":\"m\"}\n\n"}),
       "quota_exceeded",
       "m",
       {"a"}},
      {"[DONE]", FakeCloud::AiFault::None, events({"data: [DONE]\n\n"}), "internal", "parse error", {}},
      {"no shape",
       FakeCloud::AiFault::None,
       events({"data: {\"model\":null}\n\n"}),
       "internal",
       std::string(kNoStreamEventShape),
       {}},
      {"events after done",
       FakeCloud::AiFault::None,
       events({"event: x\nid: 1\ndata: {\"text\":\"\"}\n\n", "data: {\"model\":\"m1\"}\n\n",
               "data: {\"text\":\"late\"}\n\n"}),
       "ok",
       "m1",
       {""}},
      {"html 503",
       FakeCloud::AiFault::None,
       fakes::text_reply(503, "<html>down</html>", "text/html"),
       "upstream_error",
       "server returned HTTP 503 Service Unavailable",
       {}},
      {"redirect",
       FakeCloud::AiFault::None,
       fakes::redirect_reply(302, "http://127.0.0.1:1/"),
       "internal",
       "server returned HTTP 302 Found",
       {}},
  };
  auto client = start_client();
  for (const auto& c : cases) {
    // Set for each case, including None, so a fault does not carry over to the next one. The
    // client is shared, so every failure also has to leave it usable.
    cloud.set_ai_fault(c.fault);
    if (c.queued) cloud.server().queue("POST", "/v1/ai/translate", *c.queued);
    Streamed s = translate(*client);
    EXPECT_EQ(s.code(), c.code) << c.name << ": " << s.message();
    // Compared by prefix, because the rest of a transport or parse error depends on the system and
    // the position.
    EXPECT_TRUE(s.message().starts_with(c.message)) << c.name << ": " << s.message();
    EXPECT_EQ(s.deltas, c.deltas) << c.name;
  }
}

TEST_F(CloudClientTest, AnExhaustedQuotaGivesTheServicesMessage) {
  auto client = start_client();
  // The first translation uses up the whole limit of 1, so the second is refused.
  cloud.set_daily_limit(1);
  EXPECT_TRUE(translate(*client).result.ok());
  Streamed s = translate(*client);
  EXPECT_EQ(s.code(), "quota_exceeded");
  EXPECT_EQ(s.message(), FakeCloud::kQuotaMessage);
}

TEST_F(CloudClientTest, AFailedRegistrationKeepsNothingAndTheNextOneWorks) {
  auto client = start_client();
  // The registration's own error body reaches the caller: its code and message become the result
  // of the translation.
  cloud.server().queue("POST", "/v1/devices",
                       fakes::text_reply(500, R"({"code":"internal","message":"db down"})"));
  Streamed s = translate(*client);
  EXPECT_EQ(s.code(), "internal");
  EXPECT_EQ(s.message(), "db down");

  // Status 200 but no device id, so the reply does not count as a registration. The token in it is
  // neither stored nor used, which the two checks below show.
  cloud.server().queue("POST", "/v1/devices", fakes::text_reply(200, R"({"token":"dev-9.x"})"));
  s = translate(*client);
  EXPECT_EQ(s.code(), "network");
  EXPECT_EQ(stored_token(), std::nullopt);
  EXPECT_TRUE(cloud.requests("/v1/ai/translate").empty());

  // Nothing is queued any more, so the service registers normally; the two failures have not
  // blocked the client.
  EXPECT_TRUE(translate(*client).result.ok());
  EXPECT_EQ(stored_token(), cloud.issued_tokens().back());
}

TEST_F(CloudClientTest, ATokenThatIsNoHeaderValueIsNeverSent) {
  auto client = start_client();
  // In the raw string \r\n are JSON escapes, so the decoded token holds a real line break. Sent as
  // it is, it would end the Authorization header and begin another one.
  cloud.server().queue("POST", "/v1/devices",
                       fakes::text_reply(200, R"({"device_id":"d","token":"d.x\r\nX-Injected: 1"})"));
  Streamed s = translate(*client);
  EXPECT_EQ(s.code(), "network");
  // The error does not quote the token either, so it cannot reach the popup or the log that way.
  EXPECT_EQ(s.message().find("X-Injected"), std::string::npos) << s.message();
  EXPECT_TRUE(cloud.requests("/v1/ai/translate").empty());
}

TEST_F(CloudClientTest, ATokenTheStoreRefusesIsUsedForThisRunOnly) {
  testing::LogCapture log;
  // Scripted before the client is made, so the store fails from the start of this run.
  store.script_failure(platform::CredentialError{platform::CredentialError::Kind::Unavailable, "no bus"});
  auto client = start_client();
  ASSERT_TRUE(translate(*client).result.ok());
  EXPECT_TRUE(translate(*client).result.ok());
  EXPECT_EQ(cloud.registrations(), 1u);
  // Exactly one line for two translations: the save is tried at the registration and not again
  // with each request.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "Không lưu được token thiết bị: Couldn't access platform secure storage: no bus"}));

  // The store works again, but the first token was kept in memory alone. The restarted client
  // finds none and registers, which makes two.
  store.script_failure(std::nullopt);
  auto restarted = start_client();
  EXPECT_TRUE(translate(*restarted).result.ok());
  EXPECT_EQ(cloud.registrations(), 2u);
}

TEST_F(CloudClientTest, ARestartReusesTheStoredToken) {
  // The client is a temporary and is gone after this statement, so the token can reach the next
  // one just through the store.
  ASSERT_TRUE(translate(*start_client()).result.ok());
  auto restarted = start_client();
  EXPECT_EQ(run_blocking(io, restarted->device_id()), "dev-1");
  EXPECT_TRUE(translate(*restarted).result.ok());
  EXPECT_EQ(cloud.registrations(), 1u);
}

TEST_F(CloudClientTest, TheStreamHasNoWholeRequestLimitButCanBeCancelled) {
  // Pieces further apart than the limit of the other requests still arrive.
  auto client = start_client(100ms);
  // The second piece comes 150 ms after the first, past the 100 ms limit given to the client. The
  // stream still has to complete, so that limit must not be put on the whole answer.
  cloud.set_answer({"a", "b"}, 150ms);
  Streamed slow = translate(*client);
  ASSERT_TRUE(slow.result.ok()) << slow.message();
  EXPECT_EQ(slow.deltas, (std::vector<std::string>{"a", "b"}));

  auto cancelled_after = [&](std::chrono::milliseconds d) {
    return run_blocking(io, [&]() -> asio::awaitable<size_t> {
      // `||` ends with whichever finishes first and cancels the other. Index 0 is the stream and 1
      // the timer, so the 1 expected below means the stream was cancelled.
      auto r = co_await (stream(*client, translation()) || Runtime::sleep(d));
      co_return r.index();
    }());
  };
  cloud.set_ai_fault(FakeCloud::AiFault::StallMidStream);
  EXPECT_EQ(cancelled_after(200ms), 1u);

  // The connection goes with the cancelled request: the service notices at
  // its next piece.
  cloud.set_ai_fault(FakeCloud::AiFault::None);
  // Fifty pieces at 50 ms would take about 2.5 s. The cancel at 120 ms falls early in that, so the
  // service has pieces left to write and can notice the closed connection.
  cloud.set_answer(std::vector<std::string>(50, "x"), 50ms);
  EXPECT_EQ(cancelled_after(120ms), 1u);
  EXPECT_TRUE(cloud.server().wait_for_client_aborts(1));
}

TEST_F(CloudClientTest, AServiceThatNeverAnswersHoldsNothingForever) {
  // With no token yet, both requests hang at the registration, so this limit has to hold there as
  // well.
  auto client = start_client(300ms);
  cloud.set_silent(true);
  auto both = [&]() -> asio::awaitable<std::pair<Streamed, Streamed>> {
    // One request registers and the other waits for it. Both have to end: a failed registration
    // that did not wake the waiting one would block this test.
    auto [a, b] = co_await (stream(*client, translation()) && stream(*client, translation()));
    co_return std::make_pair(std::move(a), std::move(b));
  };
  auto [a, b] = run_blocking(io, both());
  EXPECT_EQ(a.code(), "network");
  EXPECT_EQ(b.code(), "network");
  EXPECT_EQ(run_blocking(io, client->device_id()), std::nullopt);

  auto usage = run_blocking(io, get_usage(*client));
  ASSERT_FALSE(usage.ok());
  EXPECT_EQ(error_code_word(usage.error().code), "network");
  // There is no result to look at; that the call returns is the check.
  warm(*client);
}

// ---- usage, device id, warm-up --------------------------------------------------

TEST_F(CloudClientTest, UsageRegistersOnceThenAsksEveryTime) {
  auto client = start_client();
  cloud.set_used_today(12);
  auto usage = run_blocking(io, get_usage(*client));
  ASSERT_TRUE(usage.ok()) << usage.error().message;
  // Used today comes first, then the daily limit: 12 of 50.
  EXPECT_EQ(*usage, (UsageInfo{12, 50}));
  auto second = run_blocking(io, get_usage(*client));
  ASSERT_TRUE(second.ok());

  std::vector<std::string> exchanges;
  for (const auto& r : cloud.server().requests()) exchanges.push_back(r.method + " " + r.path);
  // The whole exchange in order: one registration before the first query, and a fresh GET for the
  // second, so the usage is not served from a cache.
  EXPECT_EQ(exchanges, (std::vector<std::string>{"POST /v1/devices", "GET /v1/usage", "GET /v1/usage"}));
  EXPECT_EQ(cloud.requests("/v1/usage").back().header("Authorization"), "Bearer " + cloud.issued_tokens()[0]);
}

TEST_F(CloudClientTest, UsageFailures) {
  struct Case {
    const char* name;
    std::vector<fakes::Reply> queued;
    bool refuse_tokens;
    std::string code;
    std::string message;  // a prefix
  };
  // A count of -1 and a missing limit both make the reply undecodable, which is reported as
  // "network" despite status 200. A 500 without a JSON body falls back to a message built from the
  // status.
  const Case cases[] = {
      {"rate limited",
       {fakes::text_reply(429, R"({"code":"rate_limited","message":"slow down"})")},
       false,
       "rate_limited",
       "slow down"},
      {"refused twice", {}, true, "unauthorized", FakeCloud::kBadTokenMessage},
      {"undecodable",
       {fakes::text_reply(200, R"({"used_today":-1,"daily_limit":50})")},
       false,
       "network",
       "could not decode"},
      {"missing key", {fakes::text_reply(200, R"({"used_today":1})")}, false, "network", "could not decode"},
      {"no error body",
       {fakes::text_reply(500, "oops", "text/plain")},
       false,
       "internal",
       "server returned HTTP 500 Internal Server Error"},
  };
  auto client = start_client();
  for (const auto& c : cases) {
    cloud.set_refuse_tokens(c.refuse_tokens);
    // The first call registers; the queued replies answer the usage requests.
    for (const auto& q : c.queued) cloud.server().queue("GET", "/v1/usage", q);
    auto usage = run_blocking(io, get_usage(*client));
    ASSERT_FALSE(usage.ok()) << c.name;
    EXPECT_EQ(error_code_word(usage.error().code), c.code) << c.name << ": " << usage.error().message;
    EXPECT_TRUE(usage.error().message.starts_with(c.message)) << c.name << ": " << usage.error().message;
  }
}

TEST_F(CloudClientTest, UsageAfterAnExpiredTokenRegistersAgain) {
  auto client = start_client();
  ASSERT_TRUE(run_blocking(io, get_usage(*client)).ok());
  // The usage query renews the token as a translation does: one registration for the first call
  // and one after the expiry.
  cloud.expire_tokens();
  EXPECT_TRUE(run_blocking(io, get_usage(*client)).ok());
  EXPECT_EQ(cloud.registrations(), 2u);
}

TEST_F(CloudClientTest, DeviceIdNeverRegisters) {
  auto client = start_client();
  EXPECT_EQ(run_blocking(io, client->device_id()), std::nullopt);
  // Without a token the answer is "none" and nothing is sent, so asking for the id does not create
  // a device.
  EXPECT_EQ(cloud.server().request_count(), 0u);
  ASSERT_TRUE(translate(*client).result.ok());
  EXPECT_EQ(run_blocking(io, client->device_id()), "dev-1");
}

TEST_F(CloudClientTest, WarmUpLeavesAConnectionForTheNextRequest) {
  auto client = start_client();
  // The first warm-up gets a 500, which is ignored: its purpose is the open connection, not the
  // answer.
  cloud.server().queue("GET", "/v1/health", fakes::text_reply(500, "down", "text/plain"));
  warm(*client);
  warm(*client);
  ASSERT_TRUE(run_blocking(io, get_usage(*client)).ok());
  // Two health checks, one registration and one usage query make four requests, all over the one
  // connection the first warm-up opened.
  EXPECT_EQ(cloud.server().request_count(), 4u);
  EXPECT_EQ(cloud.server().connection_count(), 1u);
  // The health check is sent without a token, so a warm-up does not need a registration.
  EXPECT_FALSE(cloud.requests("/v1/health")[0].header("Authorization"));
}

TEST_F(CloudClientTest, WarmUpOfAnUnreachableServiceJustEnds) {
  std::string closed;
  {
    // Started just to obtain a free port and destroyed at the end of the block, which leaves an
    // address where nothing listens.
    fakes::FakeHttpServer gone;
    closed = gone.url();
  }
  HttpClientOptions http_options;
  http_options.connect_timeout = 1s;
  CloudClient::Options options;
  options.base_url = closed;
  options.http = *HttpClient::create(http_options);
  CloudClient client(std::move(options));
  // The failure to connect stays inside the warm-up; the translation after it is the one that
  // reports it.
  warm(client);
  Streamed s = translate(client);
  EXPECT_EQ(s.code(), "network");
}

class PrefixedCloudTest : public CloudClientTest {
 protected:
  PrefixedCloudTest() : CloudClientTest("/api") {}
};

// The service expects its routes below "/api". Registration, translation and usage each build
// their address from the base, and one that dropped the path would miss its route.
TEST_F(PrefixedCloudTest, ABaseAddressKeepsItsPath) {
  auto client = start_client();
  EXPECT_TRUE(translate(*client).result.ok());
  EXPECT_TRUE(run_blocking(io, get_usage(*client)).ok());
  EXPECT_EQ(cloud.registrations(), 1u);
}

}  // namespace
}  // namespace sv::engine
