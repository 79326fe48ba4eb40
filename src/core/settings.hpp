#pragma once
// The settings record and "settings.json" in the data directory.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/prefs.hpp"
#include "engine/ai_settings.hpp"

namespace sv::core {

struct Settings {
  std::optional<std::string> ui_locale;
  std::optional<Prefs> prefs;
  bool onboarding_done = false;
  engine::AiSettings ai;
  bool show_in_dock = false;
  bool operator==(const Settings&) const = default;
};

Result<Settings> decode_settings(std::string_view text);
std::string encode_settings(const Settings& s);  // indented

struct LoadedSettings {
  Settings settings;
  // Set when "settings.json" is there but cannot be read (no permission, not
  // a regular file): the defaults are in use, and saving them over the
  // user's record would lose it, so saves are refused with this text.
  std::optional<std::string> unreadable;
};

// Never fails: a missing or undecodable file gives the default record (an
// undecodable one is first copied once to "settings.json.bad"); an
// unreadable one too, and it says so once on standard error.
LoadedSettings read_settings_file(const std::filesystem::path& data_dir);
Settings load_settings(const std::filesystem::path& data_dir);
// Writes through "settings.json.tmp" with fsync of the file and the folder;
// the error is "settings.json: " and the operating system's text.
Status save_settings(const std::filesystem::path& data_dir, const Settings& s);

}  // namespace sv::core
