/*
 * Checks the layer that keeps provider API keys in a credential store. A key is stored under an
 * entry named after its provider and cleaned only on reading. Writes and deletes report failures
 * with a kind and a text, while reads turn any of the failures tried here into no key. The
 * in-memory store lets the tests look at raw entries and script errors.
 */
#include "engine/api_key_store.hpp"

#include <gtest/gtest.h>

#include "platform/memory/memory_desktop.hpp"

namespace sv::engine {
namespace {

using platform::CredentialError;
using Kind = CredentialError::Kind;

// gtest builds a new fixture for each test, so the store starts without keys left by another test.
class ApiKeyStore : public ::testing::Test {
 protected:
  platform::memory::MemoryCredentials store;
};

TEST_F(ApiKeyStore, KeysLiveUnderTheirProvidersEntryAndReadBackTrimmed) {
  ASSERT_TRUE(store_api_key(store, Provider::Gemini, " \n sk-gem \t\n").ok());
  // The entry holds the text exactly as given, so the trimming seen on the next line happens on
  // reading.
  EXPECT_EQ(store.entries(), (std::map<std::string, std::string>{{"api-key-gemini", " \n sk-gem \t\n"}}));
  EXPECT_EQ(load_api_key(store, Provider::Gemini), "sk-gem");
  EXPECT_EQ(load_api_key(store, Provider::OpenAi), std::nullopt);

  // Entries another program left behind.
  ASSERT_TRUE(store.write("api-key-anthropic", " \u3000 ").ok());
  // U+3000 is a wide space, so nothing is left after trimming and the entry counts as no key.
  EXPECT_EQ(load_api_key(store, Provider::Anthropic), std::nullopt);
  // The byte ff cannot occur in UTF-8, so this entry is treated as absent.
  ASSERT_TRUE(store.write("api-key-openai", "sk-\xff").ok());
  EXPECT_EQ(load_api_key(store, Provider::OpenAi), std::nullopt);

  ASSERT_TRUE(delete_api_key(store, Provider::Gemini).ok());
  EXPECT_EQ(load_api_key(store, Provider::Gemini), std::nullopt);
}

TEST_F(ApiKeyStore, LengthLimitCountsUtf16UnitsAndKeepsTheOldKey) {
  ASSERT_TRUE(store_api_key(store, Provider::OpenAi, "old").ok());
  // U+1F600 takes two UTF-16 units.
  std::string at_limit;
  // 640 characters of two units make 1280 units, or 2560 bytes in UTF-16, which is still accepted.
  // One more letter makes 1281 units, or 2562 bytes, and is refused.
  for (int i = 0; i < 640; ++i) at_limit += "\U0001F600";
  ASSERT_TRUE(store_api_key(store, Provider::OpenAi, at_limit).ok());
  EXPECT_EQ(load_api_key(store, Provider::OpenAi), at_limit);

  auto refused = store_api_key(store, Provider::OpenAi, at_limit + "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, KeyStoreError::Kind::TooLong);
  EXPECT_EQ(refused.error().message,
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  // The refusal comes before anything is overwritten, so the previous key can still be read.
  EXPECT_EQ(load_api_key(store, Provider::OpenAi), at_limit);
}

TEST_F(ApiKeyStore, StoreFailuresHaveTheirTextsAndReadsGiveNone) {
  auto missing = delete_api_key(store, Provider::Anthropic);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, KeyStoreError::Kind::NoEntry);
  EXPECT_EQ(missing.error().message, "No matching entry found in secure storage");

  ASSERT_TRUE(store_api_key(store, Provider::Gemini, "sk-secret").ok());
  struct Case {
    CredentialError error;
    KeyStoreError::Kind kind;
    const char* message;
  };
  // The message is a fixed beginning for the kind, followed by the store's own words.
  const Case cases[] = {
      {{Kind::Unavailable, "no session bus"},
       KeyStoreError::Kind::Unavailable,
       "Couldn't access platform secure storage: no session bus"},
      {{Kind::Failure, "collection is locked"},
       KeyStoreError::Kind::Failure,
       "Platform secure storage failure: collection is locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The scripted failure stays in force until it is replaced, so the read, write and delete
    // below all meet it.
    store.script_failure(c.error);
    EXPECT_EQ(load_api_key(store, Provider::Gemini), std::nullopt);
    auto written = store_api_key(store, Provider::Gemini, "sk-other");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, c.kind);
    EXPECT_EQ(written.error().message, c.message);
    EXPECT_EQ(delete_api_key(store, Provider::Gemini).error().message, c.message);
  }
  store.script_failure(std::nullopt);
  // The key from before the failures is intact, so no failed write or delete touched it.
  EXPECT_EQ(load_api_key(store, Provider::Gemini), "sk-secret");
}

}  // namespace
}  // namespace sv::engine
