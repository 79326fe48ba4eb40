/*
 * Translates error codes to words and back through one table, and builds both JSON forms of an
 * error from those words.
 */
#include "engine/error_codes.hpp"

#include <array>

#include "engine/word_table.hpp"

namespace sv::engine {

namespace {

// Indexed by the enumeration's value.
constexpr std::array<std::string_view, 13> kWords = {
    "unauthorized",         "invalid_request", "rate_limited",
    "quota_exceeded",       "empty_text",      "text_too_long",
    "unsupported_language", "unknown_task",    "unknown_model",
    "upstream_error",       "internal",        "network",
    "invalid_api_key",
};

}  // namespace

// The table must hold one word per enumerator in the enum's order, because the value is the index:
// RateLimited is 2 and gives "rate_limited". A value above 12 makes at() throw.
std::string_view error_code_word(ErrorCode code) { return kWords.at(static_cast<size_t>(code)); }

std::optional<ErrorCode> parse_error_code(std::string_view word) {
  return value_of_word<ErrorCode>(kWords, word);
}

Json error_to_json(const AppError& e) {
  Json j = Json::object();
  j["code"] = error_code_word(e.code);
  j["message"] = e.message;
  return j;
}

Json error_event_json(const AppError& e) {
  Json j = Json::object();
  j["kind"] = "error";
  j["code"] = error_code_word(e.code);
  j["message"] = e.message;
  return j;
}

}  // namespace sv::engine
