/*
 * Drives the command table through a real shell on the memory back end, so each check sees what a
 * page would see. A test registers handlers in `table`, calls `start()`, then invokes commands by
 * name and inspects the reply: whether it succeeded, its JSON and how often it was answered. Tests
 * that care about the moment of an answer use `h.shell.invoke` and wait on the loop themselves;
 * the others use `h.invoke` and read the finished reply at once. The rule running through the
 * tests is that an invocation gets exactly one answer, however its handler behaves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/commands.hpp"
#include "support/app_harness.hpp"
#include "support/log_capture.hpp"

namespace sv::app {

using core::App;
using core::arg_ok;
using core::Args;
using core::CommandTable;
namespace {

using namespace std::chrono_literals;
using platform::Invocation;

// The application with a command table of the test's own.
struct Dispatch : ::testing::Test {
  testing::AppHarness h;
  CommandTable table;

  // Routes the shell's commands to `table`, which is consulted at each dispatch and not copied
  // here. It returns void because ASSERT_TRUE leaves the enclosing function with a bare return.
  void start() {
    platform::ShellCallbacks callbacks;
    callbacks.setup = [] { return ok(); };
    callbacks.command = [this](Invocation& inv) { return table.dispatch(h.app, inv); };
    ASSERT_TRUE(h.shell.build(config::builtin_context(), std::move(callbacks)).ok());
  }
};

// Rejections arrive as JSON. A string is unwrapped so that tests can compare plain text without
// quotes or escapes; anything else is returned raw, so a failed comparison shows what came.
std::string error_text(const platform::memory::PendingReply& r) {
  auto j = parse_json_strict(r.json());
  return j.ok() && j->is_string() ? j->get<std::string>() : r.json();
}

TEST_F(Dispatch, MatchesNamesExactly) {
  int runs = 0;
  table.add_sync("get_prefs", [&](App&, Invocation& inv) {
    ++runs;
    inv.reply.resolve_null();
  });
  start();
  EXPECT_TRUE(h.invoke("get_prefs").ok());
  // Near misses by case, by a blank on either side, by one character less or more, and the empty
  // name. Each must get the unknown-command error, and `runs` stays at the 1 from the exact name.
  for (const char* name :
       {"Get_Prefs", "GET_PREFS", "get_prefs ", " get_prefs", "get_pref", "get_prefsx", ""}) {
    auto r = h.invoke(name);
    EXPECT_FALSE(r.ok()) << name;
    EXPECT_EQ(error_text(r), platform::unknown_command_error(name));
  }
  EXPECT_EQ(runs, 1);
}

TEST_F(Dispatch, SynchronousCommandAnswersBeforeDispatchReturns) {
  table.add_sync("get_locale", [](App&, Invocation& inv) { inv.reply.resolve(Json("en")); });
  start();
  auto r = h.shell.invoke("main", "get_locale", Json::object());
  // Asked with no wait in between: the reply must already be there when the invocation returns.
  EXPECT_TRUE(r.done());
  EXPECT_EQ(r.json(), "\"en\"");
}

TEST_F(Dispatch, MissingArgumentIsAnsweredWithTheErrorNamingKeyAndCommand) {
  std::atomic<int> started{0};
  table.add_async("ai_run", [&](App&, Invocation inv) -> asio::awaitable<void> {
    Args args(inv);
    auto task = args.string("task");
    auto text = args.string("text");
    auto source = args.string("sourceLang");
    auto target = args.string("targetLang");
    auto id = args.u32("requestId");
    auto channel = args.channel("onEvent");
    // `arg_ok` answers the invocation itself when a value is bad, so the handler only has to
    // return. The `||` chain stops at the first failure, which keeps a call with several bad
    // arguments to one answer.
    if (!arg_ok(inv, task) || !arg_ok(inv, text) || !arg_ok(inv, source) || !arg_ok(inv, target) ||
        !arg_ok(inv, id) || !arg_ok(inv, channel)) {
      co_return;
    }
    ++started;
    inv.reply.resolve_null();
  });
  start();
  std::shared_ptr<platform::memory::MemoryChannel> channel;
  Json args = {{"task", "translate"}, {"text", "hi"}, {"sourceLang", "auto"}, {"targetLang", "vi"}};
  args["onEvent"] = h.shell.new_channel_arg(channel);
  auto r = h.invoke("ai_run", args);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(error_text(r), platform::invalid_argument_error("ai_run", "requestId", "missing"));
  EXPECT_EQ(r.answers(), 1);
  // The counter sits behind the checks, so 0 shows that the body was not reached. With `requestId`
  // added, the same arguments pass and it becomes 1.
  EXPECT_EQ(started.load(), 0);

  args["requestId"] = 7;
  EXPECT_TRUE(h.invoke("ai_run", args).ok());
  EXPECT_EQ(started.load(), 1);
}

TEST_F(Dispatch, ArgumentReadersRefuseWrongTypesAndRanges) {
  // `kind` selects the reader that is applied to `v`; any name other than the first three, such as
  // "str", reads a string.
  table.add_sync("probe", [](App&, Invocation& inv) {
    Args args(inv);
    auto kind = args.string("kind");
    if (!arg_ok(inv, kind)) return;
    if (*kind == "u32") {
      auto v = args.u32("v");
      if (arg_ok(inv, v)) inv.reply.resolve(Json(*v));
    } else if (*kind == "i64") {
      auto v = args.i64("v");
      if (arg_ok(inv, v)) inv.reply.resolve(Json(*v));
    } else if (*kind == "bool") {
      auto v = args.boolean("v");
      if (arg_ok(inv, v)) inv.reply.resolve(Json(*v));
    } else {
      auto v = args.string("v");
      if (arg_ok(inv, v)) inv.reply.resolve(Json(*v));
    }
  });
  start();
  struct Case {
    Json args;
    bool ok;
  };
  // The numbers sit on the edges: 4294967295 is the largest u32 and 4294967296 is one too many.
  // The smallest i64 is written as a subtraction because its magnitude does not fit a long long
  // literal, and 1e19 lies above the i64 maximum of about 9.22e18. Nothing is converted: "1" is no
  // number and 0 is no boolean. An empty string is a valid string, while the last case has no `v`
  // at all.
  const Case cases[] = {
      {{{"kind", "u32"}, {"v", 4294967295u}}, true},
      {{{"kind", "u32"}, {"v", 4294967296ull}}, false},
      {{{"kind", "u32"}, {"v", -1}}, false},
      {{{"kind", "u32"}, {"v", 1.5}}, false},
      {{{"kind", "u32"}, {"v", "1"}}, false},
      {{{"kind", "u32"}, {"v", nullptr}}, false},
      {{{"kind", "i64"}, {"v", -9223372036854775807ll - 1}}, true},
      {{{"kind", "i64"}, {"v", 1.5}}, false},
      {{{"kind", "i64"}, {"v", 1e19}}, false},
      {{{"kind", "bool"}, {"v", true}}, true},
      {{{"kind", "bool"}, {"v", "true"}}, false},
      {{{"kind", "bool"}, {"v", 0}}, false},
      {{{"kind", "str"}, {"v", ""}}, true},
      {{{"kind", "str"}, {"v", 3}}, false},
      {{{"kind", "str"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dump_compact(c.args));
    auto r = h.invoke("probe", c.args);
    EXPECT_EQ(r.ok(), c.ok) << r.json();
    if (!c.ok) {
      const std::string e = error_text(r);
      EXPECT_NE(e.find("`v`"), std::string::npos) << e;
      EXPECT_NE(e.find("`probe`"), std::string::npos) << e;
    }
  }
  // An array has no named arguments, so the call is refused.
  EXPECT_FALSE(h.invoke("probe", Json::array()).ok());
}

TEST_F(Dispatch, AsynchronousCommandsRunAtTheSameTime) {
  std::atomic<bool> second_ran{false};
  table.add_async("first", [&](App&, Invocation inv) -> asio::awaitable<void> {
    // Finishes only once the second command has run: a dispatcher that ran
    // them one after the other would time out here.
    for (int i = 0; i < 500 && !second_ran.load(); ++i) co_await Runtime::sleep(10ms);
    inv.reply.resolve(Json(second_ran.load()));
  });
  table.add_async("second", [&](App&, Invocation inv) -> asio::awaitable<void> {
    second_ran.store(true);
    inv.reply.resolve(Json("done"));
    co_return;
  });
  start();
  auto first = h.shell.invoke("main", "first", Json::object());
  // "second" has not been invoked yet, so the flag is still false and "first" must be sleeping.
  EXPECT_FALSE(first.done());
  auto second = h.shell.invoke("main", "second", Json::object());
  ASSERT_TRUE(second.wait(h.shell.memory_loop()));
  // "first" gives up after 500 sleeps of 10 ms, about 5 s, which is inside this 10 s limit. If the
  // flag was never seen it therefore answers false, and the check below fails on the value.
  ASSERT_TRUE(first.wait(h.shell.memory_loop(), 10s));
  EXPECT_EQ(first.json(), "true");
}

// An asynchronous handler is called by the dispatcher, on the loop thread:
// what it does before its coroutine is done before the next command runs.
TEST_F(Dispatch, AnAsynchronousHandlerIsCalledAtDispatch) {
  std::atomic<int> called_on_loop{0};
  // This lambda has no `co_await` or `co_return`, so it is an ordinary function whose body runs
  // during the call; only the inner lambda is a coroutine. `inv` goes in as a parameter because
  // parameters are moved into the coroutine frame, whereas captures would die with the temporary
  // lambda.
  table.add_async("prepares", [&](App& app, Invocation inv) -> asio::awaitable<void> {
    if (app.shell().loop().is_loop_thread()) ++called_on_loop;
    return [](Invocation inv) -> asio::awaitable<void> {
      inv.reply.resolve_null();
      co_return;
    }(std::move(inv));
  });
  // Also no coroutine: the exception leaves the call itself, before there is an awaitable to run.
  table.add_async("throws_at_once",
                  [](App&, Invocation) -> asio::awaitable<void> { throw std::runtime_error("early"); });
  start();
  auto r = h.shell.invoke("main", "prepares", Json::object());
  // Checked before waiting, so the count can only come from the call made during dispatch.
  EXPECT_EQ(called_on_loop.load(), 1);
  ASSERT_TRUE(r.wait(h.shell.memory_loop()));
  EXPECT_TRUE(r.ok());
  // A handler that throws before it has a coroutine is answered once too.
  testing::LogCapture log;
  auto thrown = h.invoke("throws_at_once");
  EXPECT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.answers(), 1);
  EXPECT_EQ(log.starting_with("lệnh throws_at_once lỗi: early").size(), 1u);
}

TEST_F(Dispatch, FaultyHandlersStillAnswerThePageOnce) {
  table.add_sync("sync_throws", [](App&, Invocation&) { throw std::runtime_error("boom"); });
  table.add_sync("sync_throws_other", [](App&, Invocation&) { throw 42; });
  table.add_sync("sync_drops", [](App&, Invocation&) {});
  // The answer given before the throw stands: the page sees success, and the exception must not
  // add a second answer.
  table.add_sync("sync_answers_then_throws", [](App&, Invocation& inv) {
    inv.reply.resolve_null();
    throw std::runtime_error("late");
  });
  table.add_async("async_throws", [](App&, Invocation) -> asio::awaitable<void> {
    co_await Runtime::sleep(1ms);
    throw std::runtime_error("boom");
  });
  table.add_async("async_drops", [](App&, Invocation) -> asio::awaitable<void> { co_return; });
  // Moving the reply out passes on the duty to answer. The handler returning without an answer
  // must then not count as a dropped reply, unlike "sync_drops".
  table.add_sync("sync_answers_later", [](App&, Invocation& inv) {
    std::thread([reply = std::move(inv.reply)]() mutable { reply.resolve(Json(1)); }).detach();
  });
  start();
  testing::LogCapture log;
  const Json secret_args = {{"key", "sk-secret-value"}};
  struct Case {
    const char* command;
    bool ok;
  };
  for (const Case c :
       {Case{"sync_throws", false}, Case{"sync_throws_other", false}, Case{"sync_drops", false},
        Case{"sync_answers_then_throws", true}, Case{"async_throws", false}, Case{"async_drops", false},
        Case{"sync_answers_later", true}}) {
    SCOPED_TRACE(c.command);
    auto r = h.invoke(c.command, secret_args);
    EXPECT_EQ(r.ok(), c.ok) << r.json();
    // Leaves time for a wrong second answer to arrive before the count is read.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(r.answers(), 1);
  }
  EXPECT_EQ(error_text(h.invoke("sync_drops")), platform::kDroppedReply);
  EXPECT_EQ(error_text(h.invoke("async_drops")), platform::kDroppedReply);
  EXPECT_NE(error_text(h.invoke("sync_throws")).find("boom"), std::string::npos);
  // The exception is reported by its own text, never with the arguments.
  for (int i = 0; i < 500 && log.starting_with("lệnh async_throws lỗi: boom").empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  // The log line may come after the reply, hence the polling above for up to 5 s. Exactly one line
  // is expected from the single call.
  EXPECT_EQ(log.starting_with("lệnh async_throws lỗi: boom").size(), 1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace sv::app
