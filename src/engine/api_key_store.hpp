#pragma once
// Secrets of the program in the platform's credential store: one API key per
// provider, and any other entry (the device token) under the same service.
// Nothing here keeps a secret beyond a call, and no error text holds one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "engine/ai_settings.hpp"
#include "platform/desktop.hpp"

namespace sv::engine {

// The longest secret the store takes, in UTF-16 code units (2560 bytes).
inline constexpr size_t kMaxSecretUtf16Units = 1280;

struct KeyStoreError {
  enum class Kind { NoEntry, Unavailable, Failure, TooLong };
  Kind kind = Kind::Failure;
  std::string message;  // the text the user sees
};

// One entry of the store, by name.
class KeyEntry {
 public:
  KeyEntry(platform::CredentialStore& store, std::string name) : store_(store), name_(std::move(name)) {}

  Result<std::string, KeyStoreError> read() const;
  // Refuses a secret over the length limit before anything is written, so
  // the stored one stays.
  Result<void, KeyStoreError> write(std::string_view secret) const;
  Result<void, KeyStoreError> remove() const;

 private:
  platform::CredentialStore& store_;
  std::string name_;
};

KeyEntry key_entry(platform::CredentialStore& store, std::string_view name);

// "api-key-" and the provider's word.
std::string api_key_entry_name(Provider p);

// The provider's key, trimmed; none when there is none, when it is blank or
// not text, and when the store cannot be read.
std::optional<std::string> load_api_key(platform::CredentialStore& store, Provider p);
Result<void, KeyStoreError> store_api_key(platform::CredentialStore& store, Provider p, std::string_view key);
// Fails with NoEntry when the provider has no key.
Result<void, KeyStoreError> delete_api_key(platform::CredentialStore& store, Provider p);

}  // namespace sv::engine
