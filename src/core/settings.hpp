#pragma once
// The settings record and "settings.json" in the data directory.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/ai_settings.hpp"
#include "core/prefs.hpp"

namespace sv::app {

struct Settings {
  std::optional<std::string> ui_locale;
  std::optional<Prefs> prefs;
  bool onboarding_done = false;
  providers::AiSettings ai;
  bool show_in_dock = false;
  bool operator==(const Settings&) const = default;
};

Result<Settings> decode_settings(std::string_view text);
std::string encode_settings(const Settings& s);  // indented

// Never fails: a missing or undecodable file gives the default record (an
// undecodable one is first copied once to "settings.json.bad").
Settings load_settings(const std::filesystem::path& data_dir);
// Writes through "settings.json.tmp" with fsync of the file and the folder;
// the error is the operating system's text.
Status save_settings(const std::filesystem::path& data_dir, const Settings& s);

}  // namespace sv::app
