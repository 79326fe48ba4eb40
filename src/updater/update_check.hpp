#pragma once
// One update cycle and the loop around it: fetch the manifest, compare its
// version with the running one, download the package, verify it and keep it
// in the pending-update slot. Every failure ends the cycle with a line on
// standard error; the next cycle comes at its time.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "updater/minisign.hpp"
#include "updater/package_file.hpp"
#include "updater/pending_update.hpp"
#include "updater/semver.hpp"
#include "updater/update_http.hpp"

namespace sv::updater {

// The build's update settings (SV_UPDATE_ENDPOINT, SV_UPDATE_PUBKEY) and the
// loop's timings and caps, which tests shorten.
struct UpdateSettings {
  std::string endpoint;         // https, its path ending in "/download/latest.json"
  std::string public_key;       // the minisign public-key file in standard Base64
  std::string running_version;  // this program's version
  // The user's private folder, where a package is written as it arrives.
  std::filesystem::path download_dir;

  std::chrono::milliseconds first_delay{30000};
  std::chrono::milliseconds period{21600000};  // from the end of one cycle to the next
  std::chrono::milliseconds manifest_timeout{30000};
  size_t max_manifest_bytes = size_t{64} << 10;
  size_t max_package_bytes = size_t{256} << 20;
  UpdateHttpOptions http;
};

// The validated configuration: what the cycle and the install work with.
struct Updater {
  std::string endpoint;
  MinisignPublicKey key;
  SemVer running;
};
// Fails when the endpoint is not https or the key or version cannot be read.
Result<Updater> make_updater(const UpdateSettings& settings);

// Verifies a package, read from its file, against the key, and the version
// its trusted comment signs: it must equal `offered` and be newer than the
// running version.
Status check_package(const Updater& updater, std::string_view signature_text, const PackageFile& package,
                     std::string_view offered);

class UpdateCycle {
 public:
  // `ready` runs after the slot holds a new update, with its version (the
  // application emits "update-ready" and rebuilds the tray menu there).
  UpdateCycle(UpdateSettings settings, std::shared_ptr<UpdateTransport> transport,
              std::shared_ptr<PendingUpdateSlot> slot, std::function<void(const std::string& version)> ready);

  void check_and_download();
  // Waits the first delay, then runs cycles `period` apart (counted from the
  // end of each), `cycles` of them; the program's loop never ends.
  void run(Clock& clock, size_t cycles = std::numeric_limits<size_t>::max());

 private:
  UpdateSettings settings_;
  std::shared_ptr<UpdateTransport> transport_;
  std::shared_ptr<PendingUpdateSlot> slot_;
  std::function<void(const std::string&)> ready_;
};

// {"version":"<version>"}
std::string update_status_json(std::string_view version);

}  // namespace sv::updater
