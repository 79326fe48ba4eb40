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
  // a regular file): the operating system's text. The defaults are in use,
  // and saving them over the user's record would lose it.
  std::optional<std::string> unreadable;
};

// Never fails: a missing or undecodable file gives the default record (an
// undecodable one is first copied once to "settings.json.bad"); an
// unreadable one too, and it says so once on standard error.
LoadedSettings read_settings_file(const std::filesystem::path& data_dir);
Settings load_settings(const std::filesystem::path& data_dir);
// Writes through "settings.json.tmp" with fsync of the file and the folder;
// the error names the file or folder at fault, then the operating system's
// text.
Status save_settings(const std::filesystem::path& data_dir, const Settings& s);

// The members of the record, as the commands that change them name them.
enum SettingsMember : unsigned {
  kUiLocaleMember = 1,
  kPrefsMember = 2,
  kOnboardingDoneMember = 4,
  kAiMember = 8,
  kShowInDockMember = 16,
};

// How saves of the record stand in this run, and what the settings view is
// told of it.
struct SettingsSaveStatus {
  enum class Problem { None, NotRead, NotWritten };
  Problem problem = Problem::None;
  std::string detail;  // the operating system's or the failed write's text
};

// The saves of one run. A run that could not read the file at its start
// never writes it over a record it could not read: each of its saves reads
// the file again first. Still unreadable, the save is refused and the file
// left as it is; readable, the record found there (the defaults when it is
// missing or does not decode) is written back with only the members this run
// changed replaced by the run's values. The run's record in memory stays as
// it is, so nothing in force changes under the user.
class SettingsSaves {
 public:
  SettingsSaves() = default;
  explicit SettingsSaves(std::optional<std::string> unreadable_at_start);

  // Saves `run` after a change of `changed` (SettingsMember bits).
  Status save(const std::filesystem::path& data_dir, const Settings& run, unsigned changed);
  SettingsSaveStatus status() const;

 private:
  bool reread_ = false;
  unsigned changed_ = 0;
  std::optional<std::string> unreadable_;
  std::optional<std::string> failed_;
};

// The text of a save refused because the file cannot be read.
std::string unreadable_settings_error(std::string_view detail);

}  // namespace sv::core
