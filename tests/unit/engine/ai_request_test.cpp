/*
 * Checks the steps that prepare an AI request: choosing the language to translate into, validating
 * the text and languages, and building the provider's configuration from settings and the
 * credential store. The first two work on plain strings; the last reads its key from an in-memory
 * store, so no system keyring is involved.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/ai_request.hpp"
#include "platform/memory/memory_desktop.hpp"

namespace sv::engine {
namespace {

TEST(AiRequest, SameLanguageRule) {
  struct Case {
    std::optional<std::string> detected;
    std::string target;
    std::string locale;
    std::string want;
  };
  // When the detected language equals the target, the locale is used instead. If the locale is
  // that same language, vi becomes en and en becomes vi. The comparison respects letter case, so
  // vi and VI count as different and VI is kept.
  const Case cases[] = {
      {"vi", "vi", "vi", "en"},           {"en", "en", "vi", "vi"}, {"en", "en", "en", "vi"},
      {std::nullopt, "en", "vi", "en"},   {"fr", "en", "vi", "en"}, {"vi", "VI", "vi", "VI"},
      {"zh-Hans", "zh-Hans", "en", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(effective_target(c.detected, c.target, c.locale), c.want)
        << c.detected.value_or("-") << c.target;
  }
}

TEST(AiRequest, ValidationInOrder) {
  struct Case {
    std::string text;
    std::string source;
    std::string target;
    std::optional<ErrorCode> code;
    std::string message;
  };
  const std::string ok_5000(5000, 'a');
  // 5000 characters but 15,000 bytes, and still accepted, so the limit counts characters.
  std::string three_byte_5000;
  for (int i = 0; i < 5000; ++i) three_byte_5000 += "\xE1\xBA\xA1";  // ạ
  // The order shows where two faults meet: 5001 characters with target xx reports the length, and
  // xx with yy names yy, so the target is checked before the source. EN passes as a target, while
  // AUTO is refused as a source.
  const Case cases[] = {
      {"hi", "auto", "vi", std::nullopt, ""},
      {ok_5000, "en", "vi", std::nullopt, ""},
      {three_byte_5000, "auto", "EN", std::nullopt, ""},
      {" \n\t ", "auto", "vi", ErrorCode::EmptyText, "text is empty"},
      {"\xE3\x80\x80\xC2\xA0\n", "auto", "vi", ErrorCode::EmptyText, "text is empty"},
      {"a" + std::string(5000, ' '), "auto", "xx", ErrorCode::TextTooLong,
       "text is longer than 5000 characters"},
      {"hi", "xx", "yy", ErrorCode::UnsupportedLanguage, "unsupported language: yy"},
      {"hi", "AUTO", "vi", ErrorCode::UnsupportedLanguage, "unsupported language: AUTO"},
  };
  for (const auto& c : cases) {
    auto got = validate_request(c.text, c.source, c.target);
    ASSERT_EQ(got.has_value(), c.code.has_value()) << c.message;
    if (got) {
      EXPECT_EQ(got->code, *c.code);
      EXPECT_EQ(got->message, c.message);
    }
  }
}

TEST(AiRequest, ProviderConfigFromSettingsAndStore) {
  platform::memory::MemoryCredentials store;
  // The model and address are blank but not empty, which must count as not given.
  AiSettings ai{AiMode::Personal, Provider::Gemini, "   ", std::string("  ")};
  auto none = load_provider_config(store, ai);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code, ErrorCode::InvalidApiKey);
  EXPECT_EQ(none.error().message, "missing API key");

  ASSERT_TRUE(store.write("api-key-gemini", " k-1 \n").ok());
  auto c = load_provider_config(store, ai);
  ASSERT_TRUE(c.ok());
  // A blank model falls back to the provider's own, the key is trimmed, and a blank address
  // becomes none.
  EXPECT_EQ(c->model, "gemini-2.5-flash");
  EXPECT_EQ(c->api_key, "k-1");
  EXPECT_FALSE(c->base_url);

  ai.model = " gemini-pro ";
  ai.base_url = " http://h/v1beta ";
  c = load_provider_config(store, ai);
  EXPECT_EQ(c->model, "gemini-pro");
  // Unlike the model, an address with text in it keeps its outer spaces.
  EXPECT_EQ(c->base_url, " http://h/v1beta ");
}

}  // namespace
}  // namespace sv::engine
