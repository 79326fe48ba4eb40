#pragma once
// The update settings that tests give the application (the updater reads
// them; the program runs with the defaults).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sv::core {

// What tests change of the updater; the program runs with the defaults
// (the build's address and key, the loop's own timings and caps).
struct UpdateOptions {
  std::optional<std::string> endpoint;
  std::optional<std::string> public_key;
  std::string ca_file;  // added to the system's store
  // The file the install replaces; empty: the running executable.
  std::filesystem::path executable;

  // None: the build's (30 s).
  std::optional<std::chrono::milliseconds> first_delay;
  std::chrono::milliseconds period{21600000};
  std::chrono::milliseconds manifest_timeout{30000};
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds low_speed_time{60000};
  size_t max_manifest_bytes = size_t{64} << 10;
  size_t max_package_bytes = size_t{256} << 20;
  // How long the clipboard manager may take to copy what we own before the
  // restart.
  std::chrono::milliseconds clipboard_handover{2000};
};

}  // namespace sv::core
