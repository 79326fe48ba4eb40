/*
 * Decodes a single streamed event into a text piece, nothing, or a description of what went wrong.
 * The OpenAI and Gemini rules share first_item_text, which parses the chunk, looks for a provider
 * error and runs a format-specific decoder over the list items. The Anthropic rule has its own
 * path, because there the event type decides whether text is expected. No state is carried from
 * one event to the next.
 */
#include "engine/provider_stream.hpp"

#include <string_view>

#include "base/json.hpp"
#include "base/text.hpp"

namespace sv::engine {

namespace {

// The integer 5 where text is expected ends up as "invalid type: integer `5`, expected a string".
// Lists and objects are named by kind only, so their contents stay out of the message.
std::string describe_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + dump_compact(v);
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe_value(v) + ", expected " + std::string(expected);
}

// An object of the named record, else the error text.
Status expect_object(const Json& v, std::string_view record) {
  if (!v.is_object()) return err(invalid_type(v, "struct " + std::string(record)));
  return ok();
}

// A list member: absent is empty; anything but a list fails.
Result<const Json*> list_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return static_cast<const Json*>(nullptr);
  // Null is not taken as absent here, unlike in optional_text: a null "choices" fails.
  if (!it->is_array()) return err(invalid_type(*it, "a sequence"));
  // Points into `object`, so the parsed chunk has to outlive the use of the result.
  return &*it;
}

// A string member that may be absent or null.
Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return err(invalid_type(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

// A provider that fails mid-answer sends {"error": {...}} in place of a
// chunk. Passing over it would end the request as a truncated success.
std::optional<std::string> provider_error(const Json& chunk, std::string_view content_key) {
  auto it = chunk.find("error");
  // A chunk that has its content list is read as content even if it also has an "error" member,
  // and a null "error" counts as none.
  if (chunk.contains(content_key) || it == chunk.end() || it->is_null()) return std::nullopt;
  if (it->is_object()) {
    auto message = it->find("message");
    if (message != it->end() && message->is_string()) return message->get<std::string>();
  }
  // An error without a string message is reported whole, as JSON.
  return dump_compact(*it);
}

// A string member, or "" when it is absent or not a string.
std::string string_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<std::optional<std::string>> openai_delta_content(const Json& choice) {
  SV_TRY(expect_object(choice, "OpenAiChoice"));
  auto delta = choice.find("delta");
  // The delta object is required, but its content may be absent or null; such a chunk yields
  // nothing and is no error.
  if (delta == choice.end()) return err("missing field `delta`");
  SV_TRY(expect_object(*delta, "OpenAiDelta"));
  return optional_text(*delta, "content");
}

Status check_gemini_part(const Json& part) {
  SV_TRY(expect_object(part, "GeminiPart"));
  // Called for its type check alone; the value is discarded. Null text passes.
  SV_TRY(optional_text(part, "text"));
  auto thought = part.find("thought");
  if (thought != part.end() && !thought->is_boolean()) return err(invalid_type(*thought, "a boolean"));
  return ok();
}

Result<std::string> gemini_candidate_text(const Json& candidate) {
  SV_TRY(expect_object(candidate, "GeminiCandidate"));
  auto content = candidate.find("content");
  // A candidate without content counts as an empty piece, which TextStream::next skips.
  if (content == candidate.end() || content->is_null()) return std::string();
  SV_TRY(expect_object(*content, "GeminiContent"));
  SV_TRY_ASSIGN(const Json* parts, list_member(*content, "parts"));
  std::string text;
  if (!parts) return text;
  for (const Json& part : *parts) {
    SV_TRY(check_gemini_part(part));
    auto t = part.find("text");
    // value() throws when the member has another type, so this relies on check_gemini_part having
    // accepted the part first.
    bool thought = part.value("thought", false);
    // Parts "a" (a thought), "b" and "c" give "bc".
    if (!thought && t != part.end() && t->is_string()) text += t->get_ref<const std::string&>();
  }
  return text;
}

// The text of the first item of the chunk's list. Every item must decode,
// though only the first is read.
template <class Decode>
EventText first_item_text(const SseEvent& event, std::string_view record, std::string_view list_key,
                          Decode decode) {
  SV_TRY_ASSIGN(Json chunk, parse_json_strict(event.data));
  SV_TRY(expect_object(chunk, record));
  // Has to precede the list lookup: an absent list is accepted as empty, so an error chunk would
  // otherwise pass as an event without text.
  if (auto failure = provider_error(chunk, list_key)) return err(std::move(*failure));
  SV_TRY_ASSIGN(const Json* items, list_member(chunk, list_key));
  std::optional<std::string> first;
  // `items` is null when the list is absent; the loop then does not run and the result is nothing.
  // A malformed second item fails the event even if the first one decoded.
  for (size_t i = 0; items && i < items->size(); ++i) {
    auto text = decode((*items)[i]);
    if (!text) return err(std::move(text).error());
    // The decoder returns either a string or an optional string, and both can be assigned here.
    if (i == 0) first = std::move(*text);
  }
  return first;
}

}  // namespace

EventText openai_event_text(const SseEvent& event) {
  // The marker is not valid JSON, so it must be caught before the strict parse.
  if (text::trim(event.data) == "[DONE]") return std::optional<std::string>();
  return first_item_text(event, "OpenAiChunk", "choices", openai_delta_content);
}

EventText gemini_event_text(const SseEvent& event) {
  return first_item_text(event, "GeminiChunk", "candidates", gemini_candidate_text);
}

EventText anthropic_event_text(const SseEvent& event) {
  auto parsed = parse_json_strict(event.data);
  if (!parsed) {
    // An event named "error" may carry plain text; passing that on tells more than the parser's
    // complaint about it.
    if (event.event == "error") return err("error event: " + event.data);
    return err(std::move(parsed).error());
  }
  const Json& data = *parsed;
  if (!data.is_object()) return err(invalid_type(data, "an event object"));
  std::string type = string_member(data, "type");
  // Either sign is enough: the type inside the data or the name of the event.
  if (type == "error" || event.event == "error") {
    auto e = data.find("error");
    // Falls back to the whole object when there is no nested "error". A detail with type "x_error"
    // and message "busy" is reported as "x_error: busy".
    const Json& detail = e != data.end() ? *e : data;
    if (detail.is_object() && detail.contains("message")) {
      std::string kind = string_member(detail, "type");
      return err((kind.empty() ? std::string("error") : kind) + ": " + string_member(detail, "message"));
    }
    return err("error event: " + dump_compact(detail));
  }
  // Other event types are skipped without checking their members.
  if (type != "content_block_delta") return std::optional<std::string>();
  auto delta = data.find("delta");
  if (delta == data.end()) return err("content_block_delta: missing field `delta`");
  if (!delta->is_object()) return err("content_block_delta: " + invalid_type(*delta, "a delta object"));
  // Deltas of other kinds are skipped before `text` is looked up, as they need not have it.
  if (string_member(*delta, "type") != "text_delta") return std::optional<std::string>();
  auto text = delta->find("text");
  if (text == delta->end()) return err("text_delta: missing field `text`");
  if (!text->is_string()) return err("text_delta: " + invalid_type(*text, "a string"));
  return std::optional<std::string>(text->get<std::string>());
}

}  // namespace sv::engine
