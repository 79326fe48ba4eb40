// The build's update settings. A program built for the end-to-end test
// compiles this file again with its own values (tests/e2e/CMakeLists.txt);
// nothing else may go into it.

#include "config/context.hpp"

namespace sv::config {

UpdaterConfig builtin_updater_config() {
  UpdaterConfig u;
  u.endpoints = {SV_UPDATE_ENDPOINT};
  u.pubkey = SV_UPDATE_PUBKEY;
  u.install_mode = "passive";
  u.ca_file = SV_UPDATE_CA_FILE;
  u.first_check_delay_ms = SV_UPDATE_FIRST_DELAY_MS;
  return u;
}

}  // namespace sv::config
