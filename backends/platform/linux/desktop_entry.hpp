#pragma once
// XDG desktop entries this program writes for itself: the handler of its
// deep-link scheme (with the default in mimeapps.list) and the autostart
// entry. Only our own files and our own mimeapps.list line are touched.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "config/context.hpp"

namespace sv::platform::linux_desktop {

// One argument of an Exec key, quoted by the desktop-entry rules (reserved
// characters in double quotes) and already escaped for a string value.
std::string desktop_exec_argument(std::string_view argument);

struct DesktopEntryText {
  std::string name;
  std::filesystem::path executable;
  std::string comment = {};                                                   // Comment, when not empty
  std::vector<std::pair<std::string, std::string>> translated_comments = {};  // (locale, Comment[locale])
};

// What the program's own entries say: its name and description from the
// built-in configuration.
DesktopEntryText program_entry_text(const config::Context& context, std::filesystem::path executable);

// The entry that opens links of `scheme` ("sorvane") with the executable.
std::string scheme_handler_entry(const DesktopEntryText& entry, std::string_view scheme);
// The entry that starts the executable at sign-in, with no arguments.
std::string autostart_entry(const DesktopEntryText& entry);

// `mimeapps` (the text of a mimeapps.list, possibly empty) with
// `mime_type=desktop_id` in [Default Applications]; every other line stays.
std::string with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_id);

// Whether an autostart entry starts the program (Hidden=true or
// X-GNOME-Autostart-enabled=false turn it off).
bool autostart_entry_enabled(std::string_view text);

// Writes through a temporary file in the same folder, fsynced, then renamed
// over `file`. Creates the folder (0700) when it is missing.
Status write_file_atomically(const std::filesystem::path& file, std::string_view content);

}  // namespace sv::platform::linux_desktop
