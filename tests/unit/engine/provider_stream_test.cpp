/*
 * Checks the rules that turn one server-sent event of a provider's stream into a piece of text,
 * into nothing, or into a failure. There is one rule for each of three stream formats. Every test
 * hands its rule and a table of events to run_table, which builds the event, calls the rule and
 * reads the expected outcome from the `want` string.
 */
#include "engine/provider_stream.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sv::engine {
namespace {

// One event and its expected outcome; `name` identifies the row in failure output.
struct Case {
  const char* name;
  std::string data;
  // "" for no text, "!" + a part of the failure text, else the piece.
  std::string want;
  // Comes last with a default, so that rows can leave it out unless the event name matters to
  // them.
  std::string event = "message";
};

// The ASSERT macros return from this function, so a row that succeeds or fails against expectation
// ends its table. A wrong text is only recorded, and the rows after it still run.
void run_table(EventRule rule, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SseEvent e;
    e.event = c.event;
    e.data = c.data;
    auto got = rule(e);
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got.ok()) << c.name;
      // Drops the `!` and looks for the rest anywhere in the message, so a row can name just the
      // telling part: "! at line " accepts any failure that gives a position.
      EXPECT_NE(got.error().find(c.want.substr(1)), std::string::npos) << c.name << ": " << got.error();
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      // No text and an empty piece both compare equal to "", so the tables do not tell them apart.
      EXPECT_EQ(got->value_or(""), c.want) << c.name;
    }
  }
}

TEST(ProviderStream, OpenAiChunks) {
  // The done marker is not JSON, so it has to be recognised before parsing, with the white space
  // around it ignored. Text comes from the first choice, yet the later ones are still checked: a
  // second choice without `delta` fails the event. An `error` key fails it as well, with the
  // message if there is one and otherwise with the error object as JSON, as in `{"code":7}`.
  run_table(
      openai_event_text,
      {
          {"content", R"({"choices":[{"delta":{"content":"Xin "}}]})", "Xin "},
          {"done marker with white space", " [DONE] ", ""},
          {"role only", R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})", ""},
          {"empty choices", R"({"choices":[]})", ""},
          {"no choices (usage only)", R"({"usage":{"total_tokens":3}})", ""},
          {"no content", R"({"choices":[{"delta":{}}]})", ""},
          {"null content", R"({"choices":[{"delta":{"content":null}}]})", ""},
          {"only the first choice", R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})",
           "a"},
          {"unknown keys skipped", R"({"x":[1,{"y":null}],"choices":[{"delta":{"content":"a","z":1}}]})",
           "a"},
          {"choice without delta", R"({"choices":[{"index":0}]})", "!missing field `delta`"},
          {"a later bad choice fails too", R"({"choices":[{"delta":{}},{"index":1}]})",
           "!missing field `delta`"},
          {"choices not a list", R"({"choices":{}})", "!expected a sequence"},
          {"chunk not an object", R"([1])", "!expected struct OpenAiChunk"},
          {"content not a string", R"({"choices":[{"delta":{"content":5}}]})", "!expected a string"},
          {"empty data", "", "! at line "},
          {"truncated", R"({"choices":[)", "! at line "},
          {"repeated key", R"({"choices":[],"choices":[]})", "!choices"},
          {"error object mid-stream", R"({"error":{"message":"server overloaded"}})", "!server overloaded"},
          {"error without message", R"({"error":{"code":7}})", "!{\"code\":7}"},
      });
}

TEST(ProviderStream, GeminiChunks) {
  // Parts of the first candidate are joined in order, leaving out those marked as thought: "a",
  // "b" (thought), "c" gives "ac". Null counts as absent for `content` and `text`, but not for
  // `thought`, which must be a boolean when present.
  run_table(
      gemini_event_text,
      {
          {"text", R"({"candidates":[{"content":{"parts":[{"text":"Xin "}],"role":"model"}}]})", "Xin "},
          {"thought parts skipped",
           R"({"candidates":[{"content":{"parts":[{"text":"a"},{"text":"b","thought":true},{"text":"c"}]}}]})",
           "ac"},
          {"thought false", R"({"candidates":[{"content":{"parts":[{"text":"a","thought":false}]}}]})", "a"},
          {"no candidates", R"({"usageMetadata":{"totalTokenCount":9}})", ""},
          {"no content", R"({"candidates":[{"finishReason":"STOP"}]})", ""},
          {"null content", R"({"candidates":[{"content":null}]})", ""},
          {"no parts", R"({"candidates":[{"content":{"role":"model"}}]})", ""},
          {"null text", R"({"candidates":[{"content":{"parts":[{"text":null}]}}]})", ""},
          {"second candidate ignored",
           R"({"candidates":[{"content":{"parts":[{"text":"a"}]}},{"content":{"parts":[{"text":"b"}]}}]})",
           "a"},
          {"thought null fails", R"({"candidates":[{"content":{"parts":[{"text":"a","thought":null}]}}]})",
           "!invalid type: null, expected a boolean"},
          {"parts not a list", R"({"candidates":[{"content":{"parts":"a"}}]})", "!expected a sequence"},
          {"empty data", "", "! at line "},
          {"error object mid-stream", R"({"error":{"code":500,"message":"Internal error"}})",
           "!Internal error"},
      });
}

TEST(ProviderStream, AnthropicEvents) {
  // Wraps a delta object in the event around it; the final brace closes the outer object, so the
  // argument must be complete in itself.
  auto delta = [](const std::string& d) {
    return R"({"type":"content_block_delta","index":0,"delta":)" + d + "}";
  };
  // The type inside the JSON decides, not the event name: "a later block" runs under the default
  // name `message` and still yields "b". Other kinds of delta give no text, and an error joins its
  // type and message with a colon.
  run_table(
      anthropic_event_text,
      {
          {"text delta", delta(R"({"type":"text_delta","text":"Xin "})"), "Xin ", "content_block_delta"},
          {"a later block",
           R"({"type":"content_block_delta","index":3,"delta":{"type":"text_delta","text":"b"}})", "b"},
          {"thinking delta", delta(R"({"type":"thinking_delta","thinking":"hmm"})"), ""},
          {"signature delta", delta(R"({"type":"signature_delta","signature":"x"})"), ""},
          {"input json delta", delta(R"({"type":"input_json_delta","partial_json":"{"})"), ""},
          {"empty text", delta(R"({"type":"text_delta","text":""})"), ""},
          {"message start", R"({"type":"message_start","message":{"id":"m"}})", ""},
          {"ping", R"({"type":"ping"})", "", "ping"},
          {"error event", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
           "!overloaded_error: Overloaded", "error"},
          {"malformed delta", delta(R"({"type":"text_delta","text":7})"), "!expected a string"},
          {"delta missing", R"({"type":"content_block_delta","index":0})", "!missing field `delta`"},
          {"not JSON", "{oops", "! at line "},
      });
}

}  // namespace
}  // namespace sv::engine
