/*
 * Pins down the contract between pages and native code: one reply per invocation, fixed error
 * texts, and strict reading of messages and channel arguments. The Responder tests give each
 * responder a sink from Answers, which records every reply, and then count the records after
 * answering, moving or destroying it. The remaining tests call the parsing and formatting
 * functions directly.
 */
#include "platform/bridge.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/bridge_message.hpp"

namespace sv::platform {

namespace {

// The sink holds a pointer to this object, so it must outlive every responder built from it. The
// lock is needed because replies may come from several threads; the tests read `got` without it
// once those threads are joined.
struct Answers {
  std::mutex m;
  std::vector<std::pair<bool, std::string>> got;
  Responder::Sink sink() {
    return [this](bool ok, std::string json) {
      std::lock_guard lock(m);
      got.emplace_back(ok, std::move(json));
    };
  }
};

TEST(Responder, DroppedUnansweredRepliesOnceWithError) {
  Answers a;
  { Responder r(a.sink()); }
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_FALSE(a.got[0].first);
  EXPECT_EQ(a.got[0].second, "\"" + std::string(kDroppedReply) + "\"");
}

TEST(Responder, FirstAnswerWinsAcrossThreads) {
  Answers a;
  {
    // The inner block puts the destruction of the responder before the count, so a second reply
    // sent from there would show up. The threads use `r` by reference and must be joined inside
    // the block.
    Responder r(a.sink());
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&r, i] { r.resolve(Json(i)); });
    for (auto& t : threads) t.join();
    r.reject_text("late");
    EXPECT_TRUE(r.answered());
  }
  ASSERT_EQ(a.got.size(), 1u);
  // Which of the eight threads wins is not fixed, so the value is left unchecked. The flag alone
  // shows that the late rejection did not count.
  EXPECT_TRUE(a.got[0].first);
}

TEST(Responder, MovedFromDoesNothingAndMoveAssignDropsTheOldOne) {
  Answers first, second;
  Responder r(first.sink());
  Responder moved(std::move(r));
  r.resolve_null();  // NOLINT(bugprone-use-after-move): a moved-from responder ignores answers
  EXPECT_TRUE(first.got.empty());
  moved = Responder(second.sink());  // the replaced invocation still gets its error
  ASSERT_EQ(first.got.size(), 1u);
  EXPECT_FALSE(first.got[0].first);
  moved.reject(Json{{"code", "x"}});
  ASSERT_EQ(second.got.size(), 1u);
  EXPECT_EQ(second.got[0].second, R"({"code":"x"})");
}

TEST(Responder, TextErrorsAreJsonStrings) {
  Answers a;
  Responder(a.sink()).reject_text("say \"no\"");
  // A std::string is taken as finished JSON and passed on unchanged, while reject_text above
  // quotes and escapes its text. Both temporaries die at the end of their statement without adding
  // a reply.
  Responder(a.sink()).resolve(std::string("[1]"));
  ASSERT_EQ(a.got.size(), 2u);
  EXPECT_EQ(a.got[0].second, R"("say \"no\"")");
  EXPECT_EQ(a.got[1].second, "[1]");
}

TEST(BridgeErrors, NameKeyAndCommand) {
  EXPECT_EQ(invalid_argument_error("ai_run", "requestId", "missing"),
            "invalid argument `requestId` of command `ai_run`: missing");
  EXPECT_EQ(unknown_command_error("nope"), "unknown command `nope`");
}

TEST(BridgeMessages, OnlyWellFormedInvocationsAreRead) {
  auto good = parse_bridge_message(R"({"cmd":"ai_run","args":{"requestId":1,"onEvent":{"__sv_channel":3}}})");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->cmd, "ai_run");
  EXPECT_EQ(good->args["requestId"], 1);
  auto no_args = parse_bridge_message(R"({"cmd":"get_locale"})");
  ASSERT_TRUE(no_args.ok());
  EXPECT_EQ(no_args->args, Json::object());
  // In turn: no text, not an object, an empty and a non-string command, arguments that are not an
  // object, a repeated key, and text after the object.
  for (const char* bad : {"", "[]", R"({"cmd":""})", R"({"cmd":3})", R"({"cmd":"x","args":[1]})",
                          R"({"cmd":"x","cmd":"y"})", R"({"cmd":"x"} trailing)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_bridge_message(bad).ok());
  }
  EXPECT_EQ(reply_envelope(true, R"({"a":1})"), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(reply_envelope(false, R"("no")"), R"({"ok":false,"error":"no"})");
  // An empty value is written as null, since nothing after "value": would not be JSON.
  EXPECT_EQ(reply_envelope(true, ""), R"({"ok":true,"value":null})");

  // A failure would turn into 0 here, which differs from the expected 7.
  EXPECT_EQ(channel_argument_id(Json::parse(R"({"__sv_channel":7})")).value_or(0), 7u);
  for (const char* bad :
       {R"({"__sv_channel":-1})", R"({"__sv_channel":"7"})", R"({"__sv_channel":7,"x":1})", "7"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(channel_argument_id(Json::parse(bad)).ok());
  }
}

}  // namespace
}  // namespace sv::platform
