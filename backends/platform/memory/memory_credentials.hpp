#pragma once
// The credential store as a map, with scripted failures.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.hpp"

namespace sv::platform::memory {

class MemoryCredentials final : public CredentialStore {
 public:
  Result<std::string, CredentialError> read(std::string_view entry) override;
  Result<void, CredentialError> write(std::string_view entry, std::string_view secret) override;
  Result<void, CredentialError> remove(std::string_view entry) override;

  // While set, every operation fails with this error.
  void script_failure(std::optional<CredentialError> error);
  std::map<std::string, std::string> entries() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::optional<CredentialError> failure_;
};

}  // namespace sv::platform::memory
