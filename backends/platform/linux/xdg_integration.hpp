#pragma once
// The program's place in the desktop: start at sign-in through an XDG
// autostart entry, and the handler registration of its deep-link scheme.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/linux/desktop_entry.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

class XdgAutostart final : public Autostart {
 public:
  // `file`: $XDG_CONFIG_HOME/autostart/sorvane.desktop.
  XdgAutostart(std::filesystem::path file, DesktopEntryText entry)
      : file_(std::move(file)), entry_(std::move(entry)) {}
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

 private:
  std::filesystem::path file_;
  DesktopEntryText entry_;
};

struct SchemeRegistration {
  std::filesystem::path applications_dir;  // $XDG_DATA_HOME/applications
  std::filesystem::path mimeapps_file;     // $XDG_CONFIG_HOME/mimeapps.list
  std::string desktop_id;                  // "com.sorvane.app.desktop"
  std::string scheme;                      // "sorvane"
};

// Makes this program the default handler of the scheme; rewrites only what
// differs from what is there.
Status register_scheme_handler(const SchemeRegistration& where, const DesktopEntryText& entry);

}  // namespace sv::platform::linux_desktop
