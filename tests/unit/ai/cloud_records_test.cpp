// The cloud service's records as the client reads and writes them, and the
// device token's start-up value.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <variant>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>

#include "ai/cloud_commands.hpp"
#include "base/runtime.hpp"
#include "engine/cloud_client.hpp"
#include "fakes/run_blocking.hpp"
#include "platform/memory/memory_desktop.hpp"
#include "support/temp_dir.hpp"

namespace sv::ai {

using engine::ai_request_body;
using engine::AppError;
using engine::AsyncLock;
using engine::decode_device_registration;
using engine::decode_stream_event;
using engine::device_id_of;
using engine::error_code_word;
using engine::error_from_reply;
using engine::ErrorCode;
using engine::HttpError;
using engine::HttpErrorKind;
using engine::kDeviceTokenEntry;
using engine::kNoStreamEventShape;
using engine::load_device_token;
using engine::PromptRequest;
using engine::StreamDelta;
using engine::StreamDone;
using engine::StreamEvent;
namespace {

using namespace std::chrono_literals;

struct EventCase {
  const char* data;
  const char* expect;  // "delta:<text>", "done:<model>", "error:<code>:<message>" or "internal"
};

// Flattens a decoding result into one string for comparison. "error:" means that decoding itself
// failed; "event-error:" means that it succeeded and the event carries an error sent by the
// service.
std::string describe(const Result<StreamEvent, AppError>& r) {
  if (!r) return "error:" + std::string(error_code_word(r.error().code)) + ":" + r.error().message;
  if (auto* d = std::get_if<StreamDelta>(&*r)) return "delta:" + d->text;
  if (auto* d = std::get_if<StreamDone>(&*r)) return "done:" + d->model;
  const auto& e = std::get<AppError>(*r);
  return "event-error:" + std::string(error_code_word(e.code)) + ":" + e.message;
}

TEST(CloudRecords, StreamEventShapesAreTriedInOrder) {
  // Declared before the table, whose rows point into this string.
  const std::string no_shape = "error:internal:" + std::string(kNoStreamEventShape);
  // Text is tried first, then model, then code with message. The first row fits both a delta and a
  // done event and comes out as a delta. With "text":5 the type is wrong, so the next shape is
  // tried and gives "done:m". A null model, an unknown code or a missing message fits no shape.
  const EventCase cases[] = {
      {R"({"text":"a","model":"m"})", "delta:a"},
      {R"({"text":""})", "delta:"},
      {R"({"model":"sorvane-mini","usage":{"x":1}})", "done:sorvane-mini"},
      {R"({"text":5,"model":"m"})", "done:m"},
      {R"({"code":"quota_exceeded","message":"hết lượt"})", "event-error:quota_exceeded:hết lượt"},
      {R"({"model":null})", no_shape.c_str()},
      {R"({})", no_shape.c_str()},
      {R"({"code":"Quota_exceeded","message":"x"})", no_shape.c_str()},
      {R"({"code":"network"})", no_shape.c_str()},
      {R"(["text"])", no_shape.c_str()},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(decode_stream_event(c.data)), c.expect) << c.data;
}

TEST(CloudRecords, StreamEventDataThatIsNotOneJsonValueIsInternalWithItsPosition) {
  // A bare marker, empty data, a value cut short, and a full value with more text after it. These
  // fail as JSON, before any shape is tried, so the message gives a line and column.
  for (const char* data : {"[DONE]", "", R"({"text":)", R"({"text":"a"} x)"}) {
    auto r = decode_stream_event(data);
    ASSERT_FALSE(r.ok()) << data;
    EXPECT_EQ(r.error().code, ErrorCode::Internal) << data;
    EXPECT_NE(r.error().message.find(" at line "), std::string::npos) << r.error().message;
    EXPECT_NE(r.error().message.find(" column "), std::string::npos) << r.error().message;
  }
}

TEST(CloudRecords, ErrorReplies) {
  struct Case {
    uint16_t status;
    // Reading the body can fail by itself, as in the 504 row; the status then decides alone.
    Result<std::string, HttpError> body;
    ErrorCode code;
    std::string message;
  };
  // A body counts when it has both a known code and a message; extra keys do no harm. Otherwise
  // the status decides: 502, 503 and 504 become UpstreamError, the other statuses here Internal.
  // Code words are case-sensitive, so "Text_too_long" falls back to the status. 599 has no
  // standard reason phrase and gets the placeholder.
  const Case cases[] = {
      {400, std::string(R"({"code":"text_too_long","message":"too long","extra":[1]})"),
       ErrorCode::TextTooLong, "too long"},
      {400, std::string(R"({"code":"Text_too_long","message":"too long"})"), ErrorCode::Internal,
       "server returned HTTP 400 Bad Request"},
      {429, std::string(R"({"code":"rate_limited"})"), ErrorCode::Internal,
       "server returned HTTP 429 Too Many Requests"},
      {503, std::string("<html><body>down</body></html>"), ErrorCode::UpstreamError,
       "server returned HTTP 503 Service Unavailable"},
      {502, std::string(""), ErrorCode::UpstreamError, "server returned HTTP 502 Bad Gateway"},
      {404, std::string(""), ErrorCode::Internal, "server returned HTTP 404 Not Found"},
      {302, std::string(""), ErrorCode::Internal, "server returned HTTP 302 Found"},
      {599, std::string("{}"), ErrorCode::Internal, "server returned HTTP 599 <unknown status code>"},
      {504, err(HttpError{HttpErrorKind::Transport, "cut"}), ErrorCode::UpstreamError,
       "server returned HTTP 504 Gateway Timeout"},
  };
  for (const auto& c : cases) {
    AppError e = error_from_reply(c.status, c.body);
    EXPECT_EQ(e.code, c.code) << c.status;
    EXPECT_EQ(e.message, c.message) << c.status;
  }
}

TEST(CloudRecords, AiRequestBodyIsCompactInFieldOrder) {
  PromptRequest r;
  // Quotes and the newline must come out escaped, while the Vietnamese letters stay as plain
  // UTF-8.
  r.text = "Xin \"chào\"\n";
  r.source_lang = "vi";
  r.target_lang = "en";
  EXPECT_EQ(ai_request_body(r),
            R"({"text":"Xin \"chào\"\n","source_lang":"vi","target_lang":"en","model":null})");
  // An unset optional is written as null and its key stays in the body, as `model` shows above.
  r.source_lang.reset();
  r.model = "m";
  EXPECT_EQ(ai_request_body(r),
            R"({"text":"Xin \"chào\"\n","source_lang":null,"target_lang":"en","model":"m"})");
}

TEST(CloudRecords, DeviceRegistrationNeedsBothKeys) {
  // The result is the token alone, though device_id must be present as well. Surrounding white
  // space and unknown keys are accepted.
  EXPECT_EQ(decode_device_registration(" {\"device_id\":\"d\",\"token\":\"d.s\",\"x\":null}\n").value(),
            "d.s");
  EXPECT_FALSE(decode_device_registration(R"({"token":"d.s"})").ok());
  EXPECT_FALSE(decode_device_registration(R"({"device_id":"d","token":7})").ok());
  // A repeated key is refused, not settled by taking the first or last value.
  EXPECT_FALSE(decode_device_registration(R"({"device_id":"d","token":"a","token":"b"})").ok());
}

TEST(CloudRecords, UsageInfo) {
  auto usage = decode_usage_info(R"({"used_today":12,"daily_limit":50,"resets_at":"x","n":[1]})");
  ASSERT_TRUE(usage.ok());
  // Keys that the record does not know are dropped, so they do not come back when it is encoded.
  EXPECT_EQ(dump_compact(encode_usage_info(*usage)), R"({"used_today":12,"daily_limit":50})");
  // The largest value of an unsigned 32-bit field; one more, 4294967296, is refused below.
  EXPECT_EQ(decode_usage_info(R"({"used_today":0,"daily_limit":4294967295})")->daily_limit, 4294967295u);
  // A missing key, a negative number, a fraction, a whole number written as 12.0, an overflow, a
  // repeated key and trailing text are each refused.
  for (const char* bad :
       {R"({"used_today":12})", R"({"used_today":-1,"daily_limit":50})",
        R"({"used_today":1.5,"daily_limit":50})", R"({"used_today":12.0,"daily_limit":50})",
        R"({"used_today":4294967296,"daily_limit":50})",
        R"({"used_today":1,"used_today":2,"daily_limit":50})", R"({"used_today":1,"daily_limit":5} 7)"}) {
    EXPECT_FALSE(decode_usage_info(bad).ok()) << bad;
  }
}

TEST(CloudRecords, DeviceIdIsTheTokenBeforeItsLastDot) {
  EXPECT_EQ(device_id_of("dev.a.sig"), "dev.a");
  // An empty part after the dot is allowed, but an empty id before it is not, as the next line
  // shows.
  EXPECT_EQ(device_id_of("dev."), "dev");
  EXPECT_EQ(device_id_of(".sig"), std::nullopt);
  EXPECT_EQ(device_id_of("nodot"), std::nullopt);
  EXPECT_EQ(device_id_of(""), std::nullopt);
}

// ---- the token at start-up ----------------------------------------------------

struct TokenAtStart : ::testing::Test {
  platform::memory::MemoryCredentials store;
  testing::TempDir dir;
  // Must stay below `dir`, since members are initialised in the order of declaration and this one
  // uses it.
  std::filesystem::path file = dir / "device_token";
};

TEST_F(TokenAtStart, TheStoredTokenWinsOverTheFile) {
  ASSERT_TRUE(store.write(kDeviceTokenEntry, "dev-1.stored").ok());
  testing::write_file(file, "dev-2.file");
  EXPECT_EQ(load_device_token(&store, dir.path()), "dev-1.stored");
  // With a token already stored, the file is neither used nor removed.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TokenAtStart, TheFileIsMovedIntoTheStore) {
  // The blank at the front and the line end are trimmed before the token is returned and stored.
  testing::write_file(file, " dev-1.file\r\n");
  EXPECT_EQ(load_device_token(&store, dir.path()), "dev-1.file");
  EXPECT_EQ(store.entries().at(std::string(kDeviceTokenEntry)), "dev-1.file");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TokenAtStart, AStoreThatCannotTakeItKeepsTheFile) {
  testing::write_file(file, "dev-1.file");
  // With the store failing, the token is still returned for this run, and the file stays as its
  // lasting copy.
  store.script_failure(platform::CredentialError{platform::CredentialError::Kind::Unavailable, "no bus"});
  EXPECT_EQ(load_device_token(&store, dir.path()), "dev-1.file");
  EXPECT_EQ(testing::read_file(file), "dev-1.file");
}

TEST_F(TokenAtStart, ABlankOrUndecodableFileIsNoToken) {
  // The folder holds no file at all yet, which also means no token.
  EXPECT_EQ(load_device_token(&store, dir.path()), std::nullopt);
  // The byte FF cannot occur in UTF-8, so the second text is refused even though it has the form
  // of a token.
  for (const char* content : {" \n\t ", "dev\xff.sig"}) {
    testing::write_file(file, content);
    EXPECT_EQ(load_device_token(&store, dir.path()), std::nullopt);
    EXPECT_TRUE(store.entries().empty());
  }
}

// ---- the lock -------------------------------------------------------------------

TEST(AsyncLock, AWaiterCancelledWhileWaitingLeavesTheLockUsable) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context io;
  AsyncLock lock;
  // Kept in a named variable because the coroutine reaches its captures through the closure, which
  // must live until the coroutine ends. The result is 0 for success, 1 if the waiter got a lock
  // that was still held, and 2 if the lock could not be taken at the end.
  auto scenario = [&]() -> asio::awaitable<int> {
    auto held = co_await lock.lock();
    // The waiter gives up: the timer wins the race.
    auto raced = co_await (lock.lock() || Runtime::sleep(20ms));
    // Index 1 is the timer. The operator cancels the losing side, so the pending lock() is
    // abandoned while it is still queued.
    if (raced.index() != 1) co_return 1;
    // If the abandoned waiter were still in the queue, the lock would now be handed to nobody and
    // the next lock() would not finish.
    held.release();
    // Free again, and handed on after the guard goes.
    { auto again = co_await lock.lock(); }
    // The 2 s timer turns a lock that is not handed on into result 2 instead of a hang.
    auto last = co_await (lock.lock() || Runtime::sleep(2s));
    co_return last.index() == 0 ? 0 : 2;
  };
  EXPECT_EQ(fakes::run_blocking(io, scenario()), 0);
}

}  // namespace
}  // namespace sv::ai
