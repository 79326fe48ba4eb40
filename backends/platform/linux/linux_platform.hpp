#pragma once
// The real desktop back end: GTK3 and WebKitGTK 4.1 windows, Ayatana
// AppIndicator, X11 (XGrabKey, XTest, XFixes, XScreenSaver, EWMH), libsecret,
// Tesseract, XDG autostart and mime, /proc.

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/desktop.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

struct LinuxPlatform {
  virtual ~LinuxPlatform() = default;
  virtual Shell& shell() = 0;
  virtual Desktop desktop() = 0;
};

// Initialises GTK with the process arguments. The URLs among the arguments
// (sorvane:...) are this launch's deep links. When another instance of the
// program already runs for this user, hands the links (or a request to show
// its main window) to it and returns none: the caller then exits with 0.
Result<std::unique_ptr<LinuxPlatform>> create_linux_platform(int argc, char** argv);

}  // namespace sv::platform::linux_desktop
