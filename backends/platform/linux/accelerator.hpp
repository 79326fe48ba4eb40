#pragma once
// Accelerator texts of the menus ("Shift+CmdOrCtrl+1", "CmdOrCtrl+,") in
// GTK's form ("<Shift><Control>1", "<Control>comma").

#include <optional>
#include <string>
#include <string_view>

namespace sv::platform::linux_desktop {

// None when the text is not an accelerator we can show.
std::optional<std::string> gtk_accelerator_text(std::string_view accelerator);

}  // namespace sv::platform::linux_desktop
