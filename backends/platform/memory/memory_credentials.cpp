/*
 * A mutex-guarded map from entry name to secret, where a scripted error, while set, overrides the
 * three store operations but not the entries() snapshot.
 */
#include "platform/memory/memory_credentials.hpp"

#include <utility>

namespace sv::platform::memory {

Result<std::string, CredentialError> MemoryCredentials::read(std::string_view entry) {
  std::lock_guard lock(mu_);
  // Tested before the lookup, so the scripted error also hides a missing entry.
  if (failure_) return err(*failure_);
  auto it = entries_.find(entry);
  if (it == entries_.end()) return err(CredentialError{CredentialError::Kind::NoEntry, "no such entry"});
  return it->second;
}

Result<void, CredentialError> MemoryCredentials::write(std::string_view entry, std::string_view secret) {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  // An existing entry gets the new secret instead of keeping the old one.
  entries_.insert_or_assign(std::string(entry), std::string(secret));
  return {};
}

Result<void, CredentialError> MemoryCredentials::remove(std::string_view entry) {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  auto it = entries_.find(entry);
  if (it == entries_.end()) return err(CredentialError{CredentialError::Kind::NoEntry, "no such entry"});
  entries_.erase(it);
  return {};
}

void MemoryCredentials::script_failure(std::optional<CredentialError> error) {
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

std::map<std::string, std::string> MemoryCredentials::entries() const {
  std::lock_guard lock(mu_);
  // Built by copying the range, because the stored map's comparator makes it a different type.
  return {entries_.begin(), entries_.end()};
}

}  // namespace sv::platform::memory
