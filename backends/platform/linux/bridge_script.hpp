#pragma once
// The script every page of ours gets at document start: `window.__SV__`,
// the page's whole access to the native side (see docs/bridge.md).

#include <string>
#include <string_view>

namespace sv::platform::linux_desktop {

// The script for the window `label`, telling the page its platform.
std::string bridge_script(std::string_view label, std::string_view platform);

}  // namespace sv::platform::linux_desktop
