/*
 * Reads, writes and deletes named secrets in the platform's credential store and turns the store's
 * errors into KeyStoreError values. The provider functions derive an entry name from the provider
 * and then work through a short-lived KeyEntry. A KeyEntry holds a reference to the store, so the
 * store must outlive it.
 */
#include "engine/api_key_store.hpp"

#include "base/text.hpp"

namespace sv::engine {

namespace {

using platform::CredentialError;

// Failure leaves the switch for the last return, so its text is also the fallback for a kind that
// no case matches. The NoEntry text leaves out the detail.
std::string credential_error_text(const CredentialError& e) {
  switch (e.kind) {
    case CredentialError::Kind::NoEntry:
      return "No matching entry found in secure storage";
    case CredentialError::Kind::Unavailable:
      return "Couldn't access platform secure storage: " + e.detail;
    case CredentialError::Kind::Failure:
      break;
  }
  return "Platform secure storage failure: " + e.detail;
}

// TooLong has no source here: KeyEntry::write sets it itself, before the store is called.
KeyStoreError from_credential_error(const CredentialError& e) {
  KeyStoreError out;
  switch (e.kind) {
    case CredentialError::Kind::NoEntry:
      out.kind = KeyStoreError::Kind::NoEntry;
      break;
    case CredentialError::Kind::Unavailable:
      out.kind = KeyStoreError::Kind::Unavailable;
      break;
    case CredentialError::Kind::Failure:
      out.kind = KeyStoreError::Kind::Failure;
      break;
  }
  out.message = credential_error_text(e);
  return out;
}

}  // namespace

Result<std::string, KeyStoreError> KeyEntry::read() const {
  auto r = store_.read(name_);
  if (!r) return err(from_credential_error(r.error()));
  return std::move(r).value();
}

Result<void, KeyStoreError> KeyEntry::write(std::string_view secret) const {
  // The length counts UTF-16 units, not bytes of the UTF-8 input, so a character outside the basic
  // plane counts as two. 1280 units pass and 1281 fail; the message shows 2560, since each unit
  // takes two bytes.
  if (text::utf16_length(secret) > kMaxSecretUtf16Units) {
    return err(KeyStoreError{KeyStoreError::Kind::TooLong,
                             "Attribute 'password encoded as UTF-16' is longer than platform limit of " +
                                 std::to_string(kMaxSecretUtf16Units * 2) + " chars"});
  }
  auto r = store_.write(name_, secret);
  if (!r) return err(from_credential_error(r.error()));
  return {};
}

Result<void, KeyStoreError> KeyEntry::remove() const {
  auto r = store_.remove(name_);
  if (!r) return err(from_credential_error(r.error()));
  return {};
}

KeyEntry key_entry(platform::CredentialStore& store, std::string_view name) {
  return KeyEntry(store, std::string(name));
}

std::string api_key_entry_name(Provider p) { return "api-key-" + std::string(provider_word(p)); }

std::optional<std::string> load_api_key(platform::CredentialStore& store, Provider p) {
  auto secret = key_entry(store, api_key_entry_name(p)).read();
  // A store error is dropped here, so callers cannot tell a locked store from a provider without a
  // key.
  if (!secret || !text::is_valid_utf8(*secret)) return std::nullopt;
  std::string key(text::trim(*secret));
  if (key.empty()) return std::nullopt;
  return key;
}

Result<void, KeyStoreError> store_api_key(platform::CredentialStore& store, Provider p,
                                          std::string_view key) {
  // The key is written untrimmed, so surrounding blanks count towards the length limit;
  // load_api_key trims on reading.
  return key_entry(store, api_key_entry_name(p)).write(key);
}

Result<void, KeyStoreError> delete_api_key(platform::CredentialStore& store, Provider p) {
  return key_entry(store, api_key_entry_name(p)).remove();
}

}  // namespace sv::engine
