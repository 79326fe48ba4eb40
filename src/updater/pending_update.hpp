#pragma once
// The pending-update slot that setup registers beside the application state.

#include <mutex>
#include <optional>
#include <string>

#include "updater/package_file.hpp"

namespace sv::updater {

// A downloaded package, verified, waiting in its file to be installed.
struct PendingUpdate {
  std::string version;    // the signed version, equal to the manifest's
  std::string signature;  // the .minisig text, for the check at install
  PackageFile package;    // the executable file's bytes
};

// Its lock is held only to copy the version, replace or take the update.
class PendingUpdateSlot {
 public:
  std::optional<std::string> version() const;
  void replace(PendingUpdate update);
  std::optional<PendingUpdate> take();

 private:
  mutable std::mutex mu_;
  std::optional<PendingUpdate> update_;
};

}  // namespace sv::updater
