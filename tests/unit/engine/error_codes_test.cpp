/*
 * Checks that error codes, their words and their JSON forms stay in step, since the words are read
 * back as well as written.
 */
#include "engine/error_codes.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace sv::engine {
namespace {

TEST(ErrorCodes, EveryCodeHasItsWordAndReadsBackFromIt) {
  // The position of a word is cast to ErrorCode below, so this order must follow the enum's
  // values.
  const char* words[] = {"unauthorized",         "invalid_request", "rate_limited",
                         "quota_exceeded",       "empty_text",      "text_too_long",
                         "unsupported_language", "unknown_task",    "unknown_model",
                         "upstream_error",       "internal",        "network",
                         "invalid_api_key"};
  for (size_t i = 0; i < std::size(words); ++i) {
    const auto code = static_cast<ErrorCode>(i);
    EXPECT_EQ(error_code_word(code), words[i]);
    EXPECT_EQ(parse_error_code(words[i]), code);
  }
  // Words match exactly: another letter case, a trailing space or an empty text gives no code.
  for (const char* other : {"Unauthorized", "NETWORK", "network ", "", "timeout"}) {
    EXPECT_EQ(parse_error_code(other), std::nullopt) << other;
  }
}

TEST(ErrorCodes, JsonFormsKeepTheirKeyOrder) {
  const AppError e{ErrorCode::InvalidApiKey, "missing API key"};
  EXPECT_EQ(dump_compact(error_to_json(e)), R"({"code":"invalid_api_key","message":"missing API key"})");
  // The event form puts kind in front of the same two fields.
  EXPECT_EQ(dump_compact(error_event_json(e)),
            R"({"kind":"error","code":"invalid_api_key","message":"missing API key"})");
}

}  // namespace
}  // namespace sv::engine
