/*
 * Sends page messages through an InvocationGate and checks who may invoke what, who answers, and
 * what each side gets to see. GateFixture supplies the application's two callbacks and the window
 * operations, all of which record their calls, and its text method turns one message into one
 * reply. A message is read and checked against its window and origin first; after that the gate
 * answers bridge operations itself and hands other commands to the application.
 */
#include "platform/invocation_gate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace sv::platform {
namespace {

using config::PageOrigin;

// One gate whose application knows "echo" (answers with its window and
// arguments) and "explode" (throws), and records what reached it.
struct GateFixture {
  std::vector<std::string> reached;
  std::vector<std::string> emitted;  // "target event payload", "*" for all
  int drags = 0, maximizes = 0;
  // Both callbacks capture `this`, so a fixture must stay where it was built; copying or moving it
  // would leave them pointing at the old one.
  InvocationGate gate{
      "1.0.0",
      [this](Invocation& invocation) {
        // Recorded before the command is looked at, so commands that throw or are unknown appear
        // in `reached` too. An empty list therefore proves that the gate stopped the message
        // earlier.
        reached.push_back(invocation.command);
        if (invocation.command == "explode") throw std::runtime_error("boom");
        // Returning false leaves the reply unanswered and tells the gate that the command is
        // unknown; the gate then writes the error.
        if (invocation.command != "echo") return false;
        invocation.reply.resolve(Json{{"window", invocation.window}, {"args", invocation.args}});
        return true;
      },
      [this](const std::optional<std::string>& target, std::string_view event,
             std::string_view payload) -> Status {
        // Stands for a window that does not exist. It returns before recording, so a failed emit
        // leaves `emitted` as it was.
        if (target && *target == "nowhere") return err("no window nowhere");
        emitted.push_back(target.value_or("*") + " " + std::string(event) + " " + std::string(payload));
        return ok();
      }};
  WindowOperations operations{[this] { ++drags; }, [this] { ++maximizes; }};

  // The reply as the page gets it: ok and the JSON text.
  std::pair<bool, std::string> text(std::string_view message, std::string window = "main",
                                    PageOrigin origin = PageOrigin::Local) {
    // The sink writes to this local by reference, so the reply has to arrive before text returns.
    std::optional<std::pair<bool, std::string>> answer;
    gate.invoke_text(message, PageSource{std::move(window), origin},
                     Responder([&](bool ok, std::string json) { answer.emplace(ok, std::move(json)); }),
                     nullptr, operations);
    EXPECT_TRUE(answer.has_value()) << message;
    // With no reply, the expectation above has already failed; the fallback pair lets the test go
    // on without reading an empty optional.
    return answer.value_or(std::pair{false, std::string()});
  }
};

TEST(InvocationGate, WhoMayInvokeWhat) {
  struct Case {
    const char* message;
    const char* window;
    PageOrigin origin;
    bool ok;
  };
  const Case cases[] = {
      {R"({"cmd":"echo"})", "main", PageOrigin::Local, true},
      {R"({"cmd":"echo"})", "bubble", PageOrigin::Local, true},
      // Another address in one of our windows may invoke nothing at all.
      {R"({"cmd":"echo"})", "main", PageOrigin::Foreign, false},
      {R"({"cmd":"sv|app_version"})", "popup", PageOrigin::Foreign, false},
      // The bridge's own operations only in our three windows, one by one.
      {R"({"cmd":"sv|app_version"})", "popup", PageOrigin::Local, true},
      {R"({"cmd":"sv|app_version"})", "settings", PageOrigin::Local, false},
      {R"({"cmd":"sv|close_window"})", "main", PageOrigin::Local, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " from " + c.window);
    // A new fixture for each case, so that `reached` holds nothing from the case before.
    GateFixture f;
    auto [ok, json] = f.text(c.message, c.window, c.origin);
    EXPECT_EQ(ok, c.ok) << json;
    if (!c.ok) {
      EXPECT_TRUE(f.reached.empty());  // a refusal never reaches the application
      EXPECT_NE(json.find("is not allowed"), std::string::npos) << json;
    }
  }
}

TEST(InvocationGate, TheWindowComesFromTheSourceAndTheArgumentsFromTheMessage) {
  GateFixture f;
  auto [ok, json] = f.text(R"({"cmd":"echo","args":{"window":"main","n":1}})", "popup");
  ASSERT_TRUE(ok) << json;
  // The "window" inside the arguments remains plain data and cannot replace the window named by
  // the source.
  EXPECT_EQ(Json::parse(json), (Json{{"window", "popup"}, {"args", {{"window", "main"}, {"n", 1}}}}));
}

TEST(InvocationGate, TheShellAnswersWhatTheApplicationCannot) {
  GateFixture f;
  auto unreadable = f.text(R"({"cmd":"echo","args":[1]})");
  EXPECT_FALSE(unreadable.first);
  EXPECT_NE(unreadable.second.find("not an object"), std::string::npos) << unreadable.second;

  auto unknown = f.text(R"({"cmd":"no_such"})");
  // The error text travels as a JSON string, so the expected value is quoted by dump_compact and
  // not compared raw.
  EXPECT_EQ(unknown, (std::pair{false, dump_compact(Json(unknown_command_error("no_such")))}));

  auto thrown = f.text(R"({"cmd":"explode"})");
  // The page gets a fixed sentence with the command's name; the exception's own text, "boom", is
  // not passed on.
  EXPECT_EQ(thrown, (std::pair{false, std::string(R"("the command explode failed")")}));
  // The unreadable message is absent: it was refused before the application was asked.
  EXPECT_EQ(f.reached, (std::vector<std::string>{"no_such", "explode"}));
}

TEST(InvocationGate, BridgeOperationsActOnTheInvokingWindow) {
  GateFixture f;
  EXPECT_EQ(f.text(R"({"cmd":"sv|app_version"})"), (std::pair{true, std::string(R"("1.0.0")")}));
  EXPECT_TRUE(f.text(R"({"cmd":"sv|listen","args":{"event":"popup-show"}})").first);
  // The event name must be a string, so the number is refused.
  EXPECT_FALSE(f.text(R"({"cmd":"sv|unlisten","args":{"event":3}})").first);
  EXPECT_TRUE(f.text(R"({"cmd":"sv|start_dragging"})", "popup").first);
  EXPECT_TRUE(f.text(R"({"cmd":"sv|toggle_maximize"})").first);
  EXPECT_EQ(f.drags, 1);
  EXPECT_EQ(f.maximizes, 1);
  EXPECT_TRUE(f.reached.empty());
}

TEST(InvocationGate, PagesEmitToAllOrToOneWindow) {
  GateFixture f;
  EXPECT_TRUE(
      f.text(R"({"cmd":"sv|emit","args":{"event":"theme-changed","payload":{"theme":"dark"}}})").first);
  EXPECT_TRUE(f.text(R"({"cmd":"sv|emit_to","args":{"target":"popup","event":"ping"}})", "bubble").first);
  // The payload is passed on as JSON text, and one left out becomes null.
  EXPECT_EQ(f.emitted, (std::vector<std::string>{R"(* theme-changed {"theme":"dark"})", "popup ping null"}));
  for (const char* refused : {
           R"({"cmd":"sv|emit","args":{}})",
           R"({"cmd":"sv|emit","args":{"event":""}})",
           R"({"cmd":"sv|emit_to","args":{"event":"ping"}})",
           R"({"cmd":"sv|emit_to","args":{"target":"nowhere","event":"ping"}})",
       }) {
    SCOPED_TRACE(refused);
    auto answer = f.text(refused);
    EXPECT_FALSE(answer.first);
    // Each refusal names its command. "sv|emit" is also the beginning of "sv|emit_to", so one
    // search serves both.
    EXPECT_NE(answer.second.find("sv|emit"), std::string::npos) << answer.second;
  }
  EXPECT_EQ(f.emitted.size(), 2u);
  EXPECT_FALSE(f.text(R"({"cmd":"sv|emit","args":{"event":"x"}})", "main", PageOrigin::Foreign).first);
}

}  // namespace
}  // namespace sv::platform
